#include "platform/base/utf_string_conversions.h"

#include "platform/base/write_unicode_character.h"

namespace base {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendUtf16(std::u16string* out, char32_t code_point) {
  if (code_point < 0x10000) {
    out->push_back(static_cast<char16_t>(code_point));
  } else {
    code_point -= 0x10000;
    out->push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
    out->push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
  }
}

// The range the second byte of a sequence must fall in, which rules out
// overlong forms, surrogates and code points above U+10FFFF at once; the
// later bytes only need to be continuation bytes.
struct LeadByte {
  int length;  // 0 when the byte cannot start a sequence
  unsigned char second_min;
  unsigned char second_max;
};

LeadByte ClassifyLead(unsigned char byte) {
  if (byte < 0x80) return {1, 0, 0};
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Reads the sequence at utf8[*i], moving *i past it. True with the code point
// for a well-formed sequence; false for a broken one, which then covers the
// bytes that looked right so far (the byte that broke it starts afresh).
bool ReadUtf8Sequence(const std::string& utf8, size_t* i, char32_t* code_point) {
  const size_t size = utf8.size();
  const unsigned char lead = static_cast<unsigned char>(utf8[*i]);
  const LeadByte kind = ClassifyLead(lead);
  ++*i;
  if (kind.length <= 1) {
    *code_point = lead;
    return kind.length == 1;
  }
  *code_point = lead & (0xFF >> (kind.length + 1));
  for (int k = 1; k < kind.length; ++k, ++*i) {
    if (*i >= size) return false;
    const unsigned char byte = static_cast<unsigned char>(utf8[*i]);
    const bool fits =
        k == 1 ? byte >= kind.second_min && byte <= kind.second_max : IsContinuation(byte);
    if (!fits) return false;
    *code_point = (*code_point << 6) | (byte & 0x3F);
  }
  return true;
}

}  // namespace

std::u16string UTF8ToUTF16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t code_point;
    if (ReadUtf8Sequence(utf8, &i, &code_point)) {
      AppendUtf16(&out, code_point);
    } else {
      out.push_back(kReplacement);
    }
  }
  return out;
}

bool IsStringUTF8(const std::string& text) {
  size_t i = 0;
  char32_t code_point;
  while (i < text.size()) {
    if (!ReadUtf8Sequence(text, &i, &code_point)) return false;
  }
  return true;
}

std::string UTF16ToUTF8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  const size_t size = utf16.size();
  for (size_t i = 0; i < size; ++i) {
    char32_t unit = utf16[i];
    if (IsHighSurrogate(unit) && i + 1 < size && IsLowSurrogate(utf16[i + 1])) {
      char32_t low = utf16[++i];
      WriteUnicodeCharacter(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &out);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      WriteUnicodeCharacter(kReplacement, &out);
    } else {
      WriteUnicodeCharacter(unit, &out);
    }
  }
  return out;
}

}  // namespace base
