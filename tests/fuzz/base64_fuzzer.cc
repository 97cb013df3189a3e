// Base64 decoding of any text, and encoding read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so that a read past the text is caught.
  std::unique_ptr<char[]> text(new char[size]);
  std::copy(data, data + size, text.get());
  int counter = 0;
  const std::string decoded = Base64Decode(text.get(), size, &counter);
  if (static_cast<size_t>(counter) != decoded.size()) std::abort();

  const std::string encoded = Base64Encode(data, size);
  counter = 0;
  if (Base64Decode(encoded.data(), encoded.size(), &counter) !=
      std::string(reinterpret_cast<const char*>(data), size)) {
    std::abort();
  }
  return 0;
}
