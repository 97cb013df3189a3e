// The body of a JSON string turned into its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/json_unescape.h"
#include "foundation/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string plain =
      UnescapeJsonString(std::string(reinterpret_cast<const char*>(data), size));
  // Well-formed UTF-8 comes through the UTF-16 round trip unchanged.
  if (Utf16ToUtf8(Utf8ToUtf16(plain)) != plain) std::abort();
  return 0;
}
