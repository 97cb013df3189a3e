#include "platform/cef/renderer/cef_v8exception.h"

#include <cstdlib>
#include <sstream>

namespace {

// The number after the last ':' of `text`, which then loses it; -1 (and
// `text` unchanged) when there is none.
int TakeTrailingNumber(std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) return -1;
  const std::string digits = text.substr(colon + 1);
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  text.resize(colon);
  return std::atoi(digits.c_str());
}

CefRefPtr<CefV8StackFrame> ParseFrame(const std::string& line) {
  // A function's name never holds '@' in the engine's text, a script's
  // address may: the first one ends the name.
  const size_t at = line.find('@');
  const std::string function_name = at == std::string::npos ? std::string() : line.substr(0, at);
  std::string location = at == std::string::npos ? line : line.substr(at + 1);
  int line_number = 0;
  int column = 0;
  const int last = TakeTrailingNumber(location);
  if (last >= 0) {
    const int before = TakeTrailingNumber(location);
    if (before >= 0) {
      line_number = before;
      column = last;
    } else {
      line_number = last;
    }
  }
  if (location == "[native code]") location.clear();
  return new CefV8StackFrame(function_name, location, line_number, column);
}

}  // namespace

CefRefPtr<CefV8StackTrace> CefV8StackTrace::Parse(const std::string& stack_text) {
  std::vector<CefRefPtr<CefV8StackFrame>> frames;
  std::istringstream lines(stack_text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) frames.push_back(ParseFrame(line));
  }
  return new CefV8StackTrace(std::move(frames));
}

CefRefPtr<CefV8StackFrame> CefV8StackTrace::GetFrame(int index) const {
  if (index < 0 || index >= GetFrameCount()) return nullptr;
  return frames_[static_cast<size_t>(index)];
}
