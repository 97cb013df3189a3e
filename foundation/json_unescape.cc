#include "foundation/json_unescape.h"

#include "foundation/text_encoding.h"
#include "platform/base/hex_digit.h"

namespace {

// The value of four hexadecimal digits at `pos`, or -1.
long ReadHex4(const std::u16string& text, size_t pos) {
  if (pos + 4 > text.size()) return -1;
  long value = 0;
  for (size_t i = pos; i < pos + 4; ++i) {
    const int digit = base::HexDigitToInt(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool IsHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Unescapes into UTF-16 so that \u escapes and surrogate pairs are taken as
// the code units they name. False on a bare quote or a bad escape.
bool Unescape(const std::u16string& text, std::u16string* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'"') return false;
    if (c != u'\\') {
      out->push_back(c);
      continue;
    }
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case u'"':
        out->push_back(u'"');
        break;
      case u'\\':
        out->push_back(u'\\');
        break;
      case u'/':
        out->push_back(u'/');
        break;
      case u'b':
        out->push_back(u'\b');
        break;
      case u'f':
        out->push_back(u'\f');
        break;
      case u'n':
        out->push_back(u'\n');
        break;
      case u'r':
        out->push_back(u'\r');
        break;
      case u't':
        out->push_back(u'\t');
        break;
      case u'u': {
        const long unit = ReadHex4(text, i + 1);
        if (unit < 0) return false;
        i += 4;
        if (IsLowSurrogate(unit)) return false;
        if (IsHighSurrogate(unit)) {
          // Only a whole pair names a character; half of one is an error,
          // not something to pass on as text that cannot be written out.
          if (i + 2 >= text.size() || text[i + 1] != u'\\' || text[i + 2] != u'u') return false;
          const long low = ReadHex4(text, i + 3);
          if (!IsLowSurrogate(low)) return false;
          out->push_back(static_cast<char16_t>(unit));
          out->push_back(static_cast<char16_t>(low));
          i += 6;
        } else {
          out->push_back(static_cast<char16_t>(unit));
        }
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

std::string UnescapeJsonString(const std::string& escaped) {
  // Going through UTF-16 also turns ill-formed UTF-8 into U+FFFD, so the
  // result is always well-formed text.
  std::u16string plain;
  if (!Unescape(Utf8ToUtf16(escaped), &plain)) return std::string();
  return Utf16ToUtf8(plain);
}
