// Numbers and truth values as text, in a byte form on std::string and a W
// form on UTF-16 std::u16string. Nothing here depends on the C library's
// locale: the decimal point is always '.', and digits are always ASCII.
//
// Widths follow the Windows run-time this library was first written for:
// "long" and "unsigned long" are 32 bits wide, and the readers clamp to those
// widths exactly as that run-time does.
#pragma once

#include <cstdint>
#include <ios>
#include <string>

namespace zelvo {

// The formatters write the value the way a default string stream does, after
// setting the field width, the fill character and (for floats) the precision,
// the number of significant digits in the default notation. Standard stream
// flags (hex, oct, fixed, scientific, left, internal, showpos, uppercase...)
// may be given; a base, notation or alignment named in `flags` replaces the
// stream's default one. With width 0, fill ' ' and no flags the result is the
// plain decimal form. The W forms pad with the wide fill character.
std::string FormatFloat(float value, uint16_t precision, uint16_t width = 0, char fill = ' ',
                        std::ios_base::fmtflags flags = std::ios_base::fmtflags());
std::u16string FormatFloatW(float value, uint16_t precision, uint16_t width = 0,
                            char16_t fill = u' ',
                            std::ios_base::fmtflags flags = std::ios_base::fmtflags());

std::string FormatSignedInt(int32_t value, uint16_t width = 0, char fill = ' ',
                            std::ios_base::fmtflags flags = std::ios_base::fmtflags());
std::u16string FormatSignedIntW(int32_t value, uint16_t width = 0, char16_t fill = u' ',
                                std::ios_base::fmtflags flags = std::ios_base::fmtflags());

std::string FormatInt(uint32_t value, uint16_t width = 0, char fill = ' ',
                      std::ios_base::fmtflags flags = std::ios_base::fmtflags());
std::u16string FormatIntW(uint32_t value, uint16_t width = 0, char16_t fill = u' ',
                          std::ios_base::fmtflags flags = std::ios_base::fmtflags());

std::string FormatULong(uint32_t value, uint16_t width = 0, char fill = ' ',
                        std::ios_base::fmtflags flags = std::ios_base::fmtflags());
std::u16string FormatULongW(uint32_t value, uint16_t width = 0, char16_t fill = u' ',
                            std::ios_base::fmtflags flags = std::ios_base::fmtflags());

std::string FormatLong(int32_t value, uint16_t width = 0, char fill = ' ',
                       std::ios_base::fmtflags flags = std::ios_base::fmtflags());
std::u16string FormatLongW(int32_t value, uint16_t width = 0, char16_t fill = u' ',
                           std::ios_base::fmtflags flags = std::ios_base::fmtflags());

std::string FormatInt64(uint64_t value, uint16_t width = 0, char fill = ' ',
                        std::ios_base::fmtflags flags = std::ios_base::fmtflags());
std::u16string FormatInt64W(uint64_t value, uint16_t width = 0, char16_t fill = u' ',
                            std::ios_base::fmtflags flags = std::ios_base::fmtflags());

// "yes"/"no" with `yes_no`, else "true"/"false".
std::string BoolToString(bool value, bool yes_no);
std::u16string BoolToStringW(bool value, bool yes_no);

// The readers never report an error: text without leading digits gives 0.
// Leading ASCII white space and one sign are accepted; reading stops at the
// first character that cannot continue the number.
//
// As atof, rounded to a 32-bit float (out of range: infinity or 0).
float ToFloat(const std::string& text);
float ToFloatW(const std::u16string& text);
// As atoi and atol: clamped to INT32_MIN..INT32_MAX.
int32_t ToInt(const std::string& text);
int32_t ToIntW(const std::u16string& text);
int32_t ToLong(const std::string& text);
int32_t ToLongW(const std::u16string& text);
// As strtoul in base 10: a negative number wraps ("-1" gives 4294967295) and
// a magnitude beyond 32 bits gives UINT32_MAX.
uint32_t ToUInt(const std::string& text);
uint32_t ToUIntW(const std::u16string& text);
uint32_t ToULong(const std::string& text);
uint32_t ToULongW(const std::u16string& text);
// The same over 64 bits.
uint64_t ToUInt64(const std::string& text);
uint64_t ToUInt64W(const std::u16string& text);

// True when the text begins with "true" or "yes" in any mix of case
// ("True", "YES", "yesterday"); everything else is false.
bool ToBool(const std::string& text);
bool ToBoolW(const std::u16string& text);

// True when the whole text reads as one float: leading white space is
// skipped, but any character after the number (white space included) makes
// it false, and so does an empty text.
bool IsNumber(const std::string& text);
bool IsNumberW(const std::u16string& text);

}  // namespace zelvo
