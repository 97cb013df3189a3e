#include "foundation/zelvo/string_numbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>

#include "foundation/zelvo/ascii_chars.h"
#include "foundation/zelvo/string_utils.h"

namespace zelvo {
namespace {

using Flags = std::ios_base::fmtflags;

// Stands in for a wide fill character while a narrow stream pads: a stream
// never writes it as part of a number.
constexpr char kFillMark = '\x01';

// Sets the stream's width, fill and flags. A base, notation or alignment
// given in `flags` replaces the stream's default one: merely adding, say,
// hex to the default dec leaves both set, and the stream then writes decimal.
void Prepare(std::ostringstream& out, uint16_t width, char fill, Flags flags) {
  out.imbue(std::locale::classic());
  out.width(width);
  out.fill(fill);
  const Flags given = flags & static_cast<Flags>(0xFFFF);
  if (given == Flags()) return;
  for (const Flags field :
       {std::ios_base::basefield, std::ios_base::floatfield, std::ios_base::adjustfield}) {
    if ((given & field) != Flags()) out.setf(given & field, field);
  }
  out.setf(given &
           ~(std::ios_base::basefield | std::ios_base::floatfield | std::ios_base::adjustfield));
}

template <typename Value>
std::string Format(Value value, uint16_t width, char fill, Flags flags) {
  std::ostringstream out;
  Prepare(out, width, fill, flags);
  out << value;
  return out.str();
}

// Widens what a narrow stream wrote with kFillMark as its fill.
std::u16string WidenPadded(const std::string& narrow, char16_t fill) {
  std::u16string wide(narrow.size(), fill);
  for (size_t i = 0; i < narrow.size(); ++i) {
    if (narrow[i] != kFillMark) wide[i] = static_cast<char16_t>(narrow[i]);
  }
  return wide;
}

template <typename Value>
std::u16string FormatW(Value value, uint16_t width, char16_t fill, Flags flags) {
  return WidenPadded(Format(value, width, kFillMark, flags), fill);
}

std::string FormatFloatNarrow(float value, uint16_t precision, uint16_t width, char fill,
                              Flags flags) {
  std::ostringstream out;
  Prepare(out, width, fill, flags);
  out.precision(precision);
  out << value;
  return out.str();
}

// The narrow text of a wide one for the readers. A number is made of ASCII
// only, so the first unit beyond ASCII ends whatever number there is; it is
// cut there (and a zero unit, which ends a number too, stays one).
std::string NarrowForReading(const std::u16string& text) {
  std::string narrow;
  narrow.reserve(text.size());
  for (const char16_t c : text) {
    if (c > 0x7F) break;
    narrow += static_cast<char>(c);
  }
  return narrow;
}

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t());
  return c_locale;
}

// Rounds a double to the nearest float the way the FPU does, without the
// undefined behaviour of converting a value beyond the float range.
float RoundToFloat(double value) {
  // Halfway between FLT_MAX and the next power of two: from here on, values
  // round to infinity.
  const double kOverflow = 0x1.ffffffp+127;
  if (std::fabs(value) >= kOverflow) {
    return std::signbit(value) ? -std::numeric_limits<float>::infinity()
                               : std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

float ReadFloat(const std::string& text) {
  // c_str() stops at a zero byte, where the number would end anyway.
  return RoundToFloat(strtod_l(text.c_str(), nullptr, CLocale()));
}

bool ReadsAsOneFloat(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  float value;
  in >> value;
  return !in.fail() && in.eof();
}

// The leading decimal number of a text as the C run-time's readers see it:
// ASCII white space, one optional sign, then digits up to the first other
// character. A magnitude beyond 64 bits is marked rather than wrapped, so
// every reader can clamp to its own width.
struct Decimal {
  bool negative = false;
  bool overflow = false;
  uint64_t magnitude = 0;
};

template <typename CharT>
Decimal ReadDecimal(const std::basic_string<CharT>& text) {
  Decimal number;
  size_t i = 0;
  while (i < text.size() && ascii::IsSpace(text[i])) ++i;
  if (i < text.size() && (text[i] == CharT('+') || text[i] == CharT('-'))) {
    number.negative = text[i] == CharT('-');
    ++i;
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  for (; i < text.size() && ascii::IsDigit(text[i]); ++i) {
    const auto digit = static_cast<uint64_t>(text[i] - CharT('0'));
    if (number.magnitude > (kMax - digit) / 10) {
      number.overflow = true;
    } else {
      number.magnitude = number.magnitude * 10 + digit;
    }
  }
  return number;
}

// atoi and atol of a run-time whose int and long are 32 bits: out of range,
// they give INT32_MAX or INT32_MIN.
template <typename CharT>
int32_t ReadInt32(const std::basic_string<CharT>& text) {
  const Decimal number = ReadDecimal(text);
  constexpr uint64_t kMaxPositive = std::numeric_limits<int32_t>::max();
  if (number.negative) {
    if (number.overflow || number.magnitude > kMaxPositive + 1) {
      return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(-static_cast<int64_t>(number.magnitude));
  }
  if (number.overflow || number.magnitude > kMaxPositive) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(number.magnitude);
}

// strtoul: a magnitude beyond the type gives its maximum whatever the sign;
// otherwise a negative number is negated in the unsigned type.
template <typename Unsigned, typename CharT>
Unsigned ReadUnsigned(const std::basic_string<CharT>& text) {
  const Decimal number = ReadDecimal(text);
  constexpr Unsigned kMax = std::numeric_limits<Unsigned>::max();
  if (number.overflow || number.magnitude > kMax) return kMax;
  const auto magnitude = static_cast<Unsigned>(number.magnitude);
  return number.negative ? static_cast<Unsigned>(Unsigned(0) - magnitude) : magnitude;
}

template <typename CharT>
bool ToBoolT(const std::basic_string<CharT>& text) {
  static constexpr CharT kTrue[] = {CharT('t'), CharT('r'), CharT('u'), CharT('e'), CharT(0)};
  static constexpr CharT kYes[] = {CharT('y'), CharT('e'), CharT('s'), CharT(0)};
  if constexpr (std::is_same_v<CharT, char>) {
    return StartsWith(text, kTrue) || StartsWith(text, kYes);
  } else {
    return StartsWithW(text, kTrue) || StartsWithW(text, kYes);
  }
}

}  // namespace

std::string FormatFloat(float value, uint16_t precision, uint16_t width, char fill, Flags flags) {
  return FormatFloatNarrow(value, precision, width, fill, flags);
}
std::u16string FormatFloatW(float value, uint16_t precision, uint16_t width, char16_t fill,
                            Flags flags) {
  return WidenPadded(FormatFloatNarrow(value, precision, width, kFillMark, flags), fill);
}

std::string FormatSignedInt(int32_t value, uint16_t width, char fill, Flags flags) {
  return Format(value, width, fill, flags);
}
std::u16string FormatSignedIntW(int32_t value, uint16_t width, char16_t fill, Flags flags) {
  return FormatW(value, width, fill, flags);
}

std::string FormatInt(uint32_t value, uint16_t width, char fill, Flags flags) {
  return Format(value, width, fill, flags);
}
std::u16string FormatIntW(uint32_t value, uint16_t width, char16_t fill, Flags flags) {
  return FormatW(value, width, fill, flags);
}

std::string FormatULong(uint32_t value, uint16_t width, char fill, Flags flags) {
  return Format(value, width, fill, flags);
}
std::u16string FormatULongW(uint32_t value, uint16_t width, char16_t fill, Flags flags) {
  return FormatW(value, width, fill, flags);
}

std::string FormatLong(int32_t value, uint16_t width, char fill, Flags flags) {
  return Format(value, width, fill, flags);
}
std::u16string FormatLongW(int32_t value, uint16_t width, char16_t fill, Flags flags) {
  return FormatW(value, width, fill, flags);
}

std::string FormatInt64(uint64_t value, uint16_t width, char fill, Flags flags) {
  return Format(value, width, fill, flags);
}
std::u16string FormatInt64W(uint64_t value, uint16_t width, char16_t fill, Flags flags) {
  return FormatW(value, width, fill, flags);
}

std::string BoolToString(bool value, bool yes_no) {
  if (yes_no) return value ? "yes" : "no";
  return value ? "true" : "false";
}
std::u16string BoolToStringW(bool value, bool yes_no) {
  return ascii::Widen(BoolToString(value, yes_no));
}

float ToFloat(const std::string& text) { return ReadFloat(text); }
float ToFloatW(const std::u16string& text) { return ReadFloat(NarrowForReading(text)); }

int32_t ToInt(const std::string& text) { return ReadInt32(text); }
int32_t ToIntW(const std::u16string& text) { return ReadInt32(text); }
int32_t ToLong(const std::string& text) { return ReadInt32(text); }
int32_t ToLongW(const std::u16string& text) { return ReadInt32(text); }

uint32_t ToUInt(const std::string& text) { return ReadUnsigned<uint32_t>(text); }
uint32_t ToUIntW(const std::u16string& text) { return ReadUnsigned<uint32_t>(text); }
uint32_t ToULong(const std::string& text) { return ReadUnsigned<uint32_t>(text); }
uint32_t ToULongW(const std::u16string& text) { return ReadUnsigned<uint32_t>(text); }

uint64_t ToUInt64(const std::string& text) { return ReadUnsigned<uint64_t>(text); }
uint64_t ToUInt64W(const std::u16string& text) { return ReadUnsigned<uint64_t>(text); }

bool ToBool(const std::string& text) { return ToBoolT(text); }
bool ToBoolW(const std::u16string& text) { return ToBoolT(text); }

bool IsNumber(const std::string& text) { return ReadsAsOneFloat(text); }
bool IsNumberW(const std::u16string& text) {
  // Nothing beyond ASCII can be part of a number, and cutting there would
  // let "1.5" followed by such a character pass.
  for (const char16_t c : text) {
    if (c > 0x7F) return false;
  }
  return ReadsAsOneFloat(NarrowForReading(text));
}

}  // namespace zelvo
