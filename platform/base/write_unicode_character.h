// Appends one code point to UTF-8 text.
#pragma once

#include <string>

namespace base {

// The caller passes a valid code point (not a surrogate, at most 0x10FFFF).
void WriteUnicodeCharacter(char32_t code_point, std::string* output);

}  // namespace base
