#include "platform/base/number_conversions.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>

namespace base {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipDigits(const std::string& text, size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

// The length of the decimal number at the start of `text` (optional sign,
// digits with an optional point, optional exponent), 0 when there is none.
// This is the grammar the old run-time's strtod knew; the hexadecimal,
// infinity and NaN forms that glibc adds are left out by construction.
size_t DecimalNumberLength(const std::string& text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t int_start = i;
  i = SkipDigits(text, i);
  size_t digits = i - int_start;
  if (i < text.size() && text[i] == '.') {
    const size_t frac_start = i + 1;
    const size_t frac_end = SkipDigits(text, frac_start);
    digits += frac_end - frac_start;
    if (digits > 0) i = frac_end;
  }
  if (digits == 0) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t exp = i + 1;
    if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
    const size_t exp_end = SkipDigits(text, exp);
    if (exp_end > exp) i = exp_end;
  }
  return i;
}

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The "C" locale, made once and kept for the life of the process: the
// program's own locale (GTK sets it from the environment) may use a comma.
locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

}  // namespace

std::string DoubleToString(double value) {
  if (!std::isfinite(value)) return "null";
  // The largest double needs 309 integer digits; sign, point and six
  // decimals fit in what is left.
  char buffer[400];
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  return std::string(buffer, result.ptr);
}

bool StringToDouble(const std::string& text, double* out) {
  // strtod skips leading white space; the text after it is what it reads.
  size_t start = 0;
  while (start < text.size() && IsCSpace(text[start])) ++start;
  const std::string rest = text.substr(start);
  const size_t length = DecimalNumberLength(rest);

  double value = 0.0;
  bool out_of_range = false;
  if (length > 0) {
    const std::string number = rest.substr(0, length);
    errno = 0;
    value = strtod_l(number.c_str(), nullptr, CLocale());
    out_of_range = errno == ERANGE;
  }
  *out = value;
  return !text.empty() && start == 0 && length == text.size() && !out_of_range;
}

}  // namespace base
