// ASCII character helpers shared by the string family's byte and UTF-16
// forms. They never consult the C library's locale (GTK changes it at
// start-up) and are defined for every unit value, negative chars included.
#pragma once

#include <string>

namespace zelvo {
namespace ascii {

template <typename CharT>
constexpr CharT ToLower(CharT c) {
  return (c >= CharT('A') && c <= CharT('Z')) ? CharT(c - CharT('A') + CharT('a')) : c;
}

template <typename CharT>
constexpr CharT ToUpper(CharT c) {
  return (c >= CharT('a') && c <= CharT('z')) ? CharT(c - CharT('a') + CharT('A')) : c;
}

// The C run-time's white space: space, \t, \n, \v, \f, \r.
template <typename CharT>
constexpr bool IsSpace(CharT c) {
  return c == CharT(' ') || (c >= CharT('\t') && c <= CharT('\r'));
}

template <typename CharT>
constexpr bool IsDigit(CharT c) {
  return c >= CharT('0') && c <= CharT('9');
}

template <typename CharT>
void FoldToLower(std::basic_string<CharT>& text) {
  for (CharT& c : text) c = ToLower(c);
}

// Widens text known to be ASCII (what a stream writes for a number).
inline std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

}  // namespace ascii
}  // namespace zelvo
