#include "foundation/text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "platform/base/logging.h"
#include "platform/base/write_unicode_character.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;
constexpr char kGbkDefaultChar = '?';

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

// Owns one conversion descriptor. iconv_t keeps shift state and is not safe
// to share between threads, so each conversion opens its own.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (!ok()) LOG(ERROR) << "iconv_open(" << to << ", " << from << ") failed, errno " << errno;
  }
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts as much of [*in, *in + *in_left) as it can, appending to `out`.
  // Returns 0 when everything went, else the errno that stopped it (EILSEQ
  // or EINVAL) with *in at the unconvertible input.
  int Convert(char** in, size_t* in_left, std::string* out) {
    char buffer[1024];
    while (*in_left > 0) {
      char* dest = buffer;
      size_t dest_left = sizeof(buffer);
      size_t result = iconv(cd_, in, in_left, &dest, &dest_left);
      int error = result == static_cast<size_t>(-1) ? errno : 0;
      out->append(buffer, sizeof(buffer) - dest_left);
      if (error != 0 && error != E2BIG) return error;
    }
    return 0;
  }

 private:
  iconv_t cd_;
};

std::u16string FromUtf16LeBytes(const std::string& bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return out;
}

std::string ToUtf16LeBytes(const std::u16string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

bool IsGbkLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsGbkTrail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const size_t size = utf8.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const LeadByte kind = ClassifyLead(lead);
    if (kind.length == 1) {
      out.push_back(lead);
      ++i;
      continue;
    }
    if (kind.length == 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    char32_t code_point = lead & (0xFF >> (kind.length + 1));
    size_t next = i + 1;
    bool complete = true;
    for (int k = 1; k < kind.length; ++k, ++next) {
      if (next >= size) {
        complete = false;
        break;
      }
      const unsigned char byte = static_cast<unsigned char>(utf8[next]);
      const bool fits =
          k == 1 ? byte >= kind.second_min && byte <= kind.second_max : IsContinuation(byte);
      if (!fits) {
        complete = false;
        break;
      }
      code_point = (code_point << 6) | (byte & 0x3F);
    }
    // A broken sequence becomes one U+FFFD for the bytes that looked right so
    // far; the byte that broke it starts afresh.
    if (complete) {
      AppendUtf16(&out, code_point);
    } else {
      out.push_back(kReplacement);
    }
    i = next;
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  const size_t size = utf16.size();
  for (size_t i = 0; i < size; ++i) {
    char32_t unit = utf16[i];
    if (IsHighSurrogate(unit) && i + 1 < size && IsLowSurrogate(utf16[i + 1])) {
      char32_t low = utf16[++i];
      base::WriteUnicodeCharacter(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), &out);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      base::WriteUnicodeCharacter(kReplacement, &out);
    } else {
      base::WriteUnicodeCharacter(unit, &out);
    }
  }
  return out;
}

std::u16string GbkToUtf16(const std::string& gbk) {
  if (gbk.empty()) return std::u16string();
  Converter converter("UTF-16LE", "CP936");
  if (!converter.ok()) return std::u16string();

  std::string input = gbk;
  char* in = input.data();
  size_t in_left = input.size();
  std::string utf16le;
  const std::string replacement = ToUtf16LeBytes(std::u16string(1, kReplacement));
  while (in_left > 0) {
    if (converter.Convert(&in, &in_left, &utf16le) == 0) break;
    // A lead byte with a plausible trail byte is taken as one unmapped
    // character; otherwise only the stray byte goes, so that ASCII after a
    // broken lead byte survives.
    const unsigned char first = static_cast<unsigned char>(in[0]);
    size_t skip = 1;
    if (IsGbkLead(first) && in_left >= 2 && IsGbkTrail(static_cast<unsigned char>(in[1]))) skip = 2;
    utf16le += replacement;
    in += skip;
    in_left -= skip;
  }
  return FromUtf16LeBytes(utf16le);
}

std::string Utf16ToGbk(const std::u16string& utf16) {
  if (utf16.empty()) return std::string();
  Converter converter("CP936", "UTF-16LE");
  if (!converter.ok()) return std::string();

  std::string input = ToUtf16LeBytes(utf16);
  char* in = input.data();
  size_t in_left = input.size();
  std::string gbk;
  while (in_left > 0) {
    if (converter.Convert(&in, &in_left, &gbk) == 0) break;
    // One default character per character that cannot be written: a whole
    // surrogate pair counts as one, an unpaired surrogate as one.
    const size_t offset = static_cast<size_t>(in - input.data()) / 2;
    size_t skip = 1;
    if (IsHighSurrogate(utf16[offset]) && offset + 1 < utf16.size() &&
        IsLowSurrogate(utf16[offset + 1]))
      skip = 2;
    gbk.push_back(kGbkDefaultChar);
    in += skip * 2;
    in_left -= skip * 2;
  }
  return gbk;
}
