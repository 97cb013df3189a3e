// Conversions between UTF-8 and UTF-16 text. Neither fails: ill-formed
// input is converted with substitutions, and zero units inside the input
// are kept.
#pragma once

#include <string>

namespace base {

// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subpart.
std::u16string UTF8ToUTF16(const std::string& utf8);
// Unpaired surrogates become U+FFFD.
std::string UTF16ToUTF8(const std::u16string& utf16);
// True when the whole text is well-formed UTF-8 (a zero byte is one).
bool IsStringUTF8(const std::string& text);

}  // namespace base
