// Text as the archive library passes it: wchar_t strings whose 4-byte units
// hold UTF-16 code units (a character outside the BMP arrives as a surrogate
// pair), and UTF-8 on our side.
#pragma once

#include <string>

namespace sevenzip {

// UTF-8 of a library string. A unit above 0xFFFF is taken as a whole code
// point (as other builds of the library pass them); unpaired surrogates and
// values beyond U+10FFFF become U+FFFD. A null pointer gives "".
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);

// A library string of UTF-8 text: one UTF-16 code unit per wchar_t.
// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subpart.
std::wstring Utf8ToWide(const std::string& text);

}  // namespace sevenzip
