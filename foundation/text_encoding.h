// Conversions between byte strings and UTF-16 through two fixed code pages:
// UTF-8 (65001) and GBK (936). None of them fails: ill-formed input is
// converted with substitutions, and zero units inside the input are kept.
#pragma once

#include <string>

// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subpart.
std::u16string Utf8ToUtf16(const std::string& utf8);
// True when every byte belongs to a well-formed UTF-8 sequence (no overlong
// forms, surrogates or code points above U+10FFFF). Zero bytes are well formed.
bool IsWellFormedUtf8(const std::string& text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::u16string& utf16);
// Bytes that are not GBK become U+FFFD.
std::u16string GbkToUtf16(const std::string& gbk);
// Characters that code page 936 lacks become '?', its default character.
std::string Utf16ToGbk(const std::u16string& utf16);
