/*
 * Converts between the library's wchar_t strings, which hold UTF-16 code units, and UTF-8. Convert
 * joins surrogate pairs into code points and AppendUtf8 encodes each one. Utf8ToWide decodes UTF-8
 * byte by byte, and AppendUnits splits code points above the BMP back into surrogate pairs.
 * Ill-formed input in either direction becomes U+FFFD rather than failing.
 */
#include "foundation/archive/wide_text.h"

#include <cstdint>

namespace sevenzip {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(char32_t c, std::string* out) {
  // Example: é, 0xE9, is at least 0x80 and below 0x800, so it takes two bytes, 0xC3 then 0xA9.
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

std::string Convert(const wchar_t* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const uint32_t unit = static_cast<uint32_t>(text[i]);
    if (IsHighSurrogate(unit) && i + 1 < length &&
        IsLowSurrogate(static_cast<uint32_t>(text[i + 1]))) {
      const uint32_t low = static_cast<uint32_t>(text[++i]);
      // Example: the pair 0xD83D, 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &out);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit) || unit > 0x10FFFF) {
      AppendUtf8(kReplacement, &out);
    } else {
      AppendUtf8(unit, &out);
    }
  }
  return out;
}

void AppendUnits(char32_t c, std::wstring* out) {
  if (c < 0x10000) {
    out->push_back(static_cast<wchar_t>(c));
  } else {
    // Example: 0x1F600 less 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 =
    // 0xDE00.
    c -= 0x10000;
    out->push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out->push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

std::string WideToUtf8(const wchar_t* text) {
  if (!text) return std::string();
  size_t length = 0;
  while (text[length] != 0) ++length;
  return Convert(text, length);
}

std::string WideToUtf8(const std::wstring& text) { return Convert(text.data(), text.size()); }

std::wstring Utf8ToWide(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<wchar_t>(lead));
      ++i;
      continue;
    }
    // Sequence length and the allowed range of the second byte, which is
    // what rules out overlong forms, surrogates and values past U+10FFFF.
    size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t c = 0;
    // Lead bytes 0x80 to 0xC1 and 0xF5 upward can start no valid sequence, so they fall to the
    // replacement branch, one unit per byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      c = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      c = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out.push_back(static_cast<wchar_t>(kReplacement));
      ++i;
      continue;
    }
    size_t taken = 1;
    bool complete = true;
    for (size_t k = 0; k < need; ++k) {
      // A truncated or wrongly continued sequence consumes only the bytes accepted so far. E2 82
      // at the end gives one U+FFFD for both bytes. E0 80 gives two, since 0x80 is below 0xA0 and
      // is then read as a lead byte of its own.
      if (i + taken >= size) {
        complete = false;
        break;
      }
      const unsigned char b = bytes[i + taken];
      const unsigned char lo = k == 0 ? low : 0x80;
      const unsigned char hi = k == 0 ? high : 0xBF;
      if (b < lo || b > hi) {
        complete = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
      ++taken;
    }
    AppendUnits(complete ? c : kReplacement, &out);
    i += taken;
  }
  return out;
}

}  // namespace sevenzip
