#include "platform/win/debug_output.h"

#include <cstdio>
#include <cstdlib>

namespace win {

void OutputDebugStringW(const std::string& text) {
  const char* wanted = std::getenv(kDebugOutputVariable);
  if (!wanted || !*wanted) return;
  // One write per trace keeps lines from several threads whole.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace win
