/*
 * Tests the zelvo text helpers for numbers and booleans. The Format functions write integers and
 * floats with a width, a fill and std::ios_base flags, as narrow or UTF-16 text. The To functions,
 * ToBool and IsNumber read text back, following atoi, strtoul and strtoull as the test names
 * state. Most tables run each case through the narrow reader and, via W, through the wide one, so
 * the two forms must agree. The cases fix the edge rules: clamping on overflow, wrapping of
 * negative unsigned input, stopping at an embedded NUL, non-ASCII UTF-16 units not counting as
 * digits, and '.' staying the decimal point under a comma locale.
 */
#include "foundation/zelvo/string_numbers.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/comma_locale.h"

#include "foundation/zelvo/ascii_chars.h"

namespace zelvo {
namespace {

using namespace std::string_literals;
using std::ios_base;

// Widens an ASCII case with ascii::Widen so the same table can be run on the wide readers.
std::u16string W(const std::string& ascii) { return ascii::Widen(ascii); }

// With width 0, fill ' ' and empty flags, the text is plain decimal. UINT64_MAX comes out as all
// 20 digits, and INT32_MIN keeps its sign.
TEST(FormatTest, PlainDecimalAsTheCallersUseIt) {
  EXPECT_EQ("0", FormatInt64(0));
  EXPECT_EQ("18446744073709551615", FormatInt64(UINT64_MAX, 0, ' ', ios_base::fmtflags()));
  EXPECT_EQ(u"43905", FormatIntW(43905, 0, u' ', ios_base::fmtflags()));
  EXPECT_EQ(u"4294967295", FormatIntW(UINT32_MAX));
  EXPECT_EQ("4294967295", FormatULong(UINT32_MAX));
  EXPECT_EQ("-2147483648", FormatLong(INT32_MIN));
  EXPECT_EQ("-7", FormatSignedInt(-7));
  EXPECT_EQ(u"-2147483648", FormatSignedIntW(INT32_MIN));
  EXPECT_EQ(u"18446744073709551615", FormatInt64W(UINT64_MAX));
}

// Padding follows stream rules. By default the text is right-aligned, so the fill goes before the
// sign (00-5). internal puts the fill after the sign or base prefix (-005, 0x00ff). FormatLong(-1)
// in hex shows a 32-bit ffffffff.
TEST(FormatTest, WidthFillAndFlags) {
  const struct {
    std::string formatted;
    std::string expected;
  } cases[] = {
      {FormatInt(42, 5, '0'), "00042"},
      {FormatInt(123456, 3, '0'), "123456"},  // a width never cuts
      {FormatInt(42, 5, '*', ios_base::left), "42***"},
      {FormatSignedInt(-5, 4, '0', ios_base::internal), "-005"},
      {FormatSignedInt(-5, 4, '0'), "00-5"},
      {FormatSignedInt(5, 0, ' ', ios_base::showpos), "+5"},
      // A base given in the flags is the base written.
      {FormatInt(255, 0, ' ', ios_base::hex), "ff"},
      {FormatInt(255, 0, ' ', ios_base::hex | ios_base::uppercase | ios_base::showbase), "0XFF"},
      {FormatInt(255, 6, '0', ios_base::hex | ios_base::showbase | ios_base::internal), "0x00ff"},
      {FormatInt(8, 0, ' ', ios_base::oct), "10"},
      {FormatInt64(UINT64_MAX, 0, ' ', ios_base::hex), "ffffffffffffffff"},
      {FormatLong(-1, 0, ' ', ios_base::hex), "ffffffff"},
      // Floats: significant digits in the default notation.
      {FormatFloat(1.5f, 6), "1.5"},
      {FormatFloat(3.14159f, 3), "3.14"},
      {FormatFloat(1234567.0f, 3), "1.23e+06"},
      {FormatFloat(2.5f, 2, 0, ' ', ios_base::fixed), "2.50"},
      {FormatFloat(1500.0f, 2, 0, ' ', ios_base::scientific), "1.50e+03"},
      {FormatFloat(-0.5f, 6, 6, '_'), "__-0.5"},
  };
  // Every call above is evaluated while the table is built, so a failure shows only the expected
  // and actual text.
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.formatted);
}

TEST(FormatTest, WideFormsPadWithTheWideFill) {
  // U+3000 has no narrow form: the padding must be made in the wide text.
  EXPECT_EQ(u"\u3000\u300042", FormatIntW(42, 4, u'\u3000'));
  EXPECT_EQ(u"42\u3000\u3000", FormatULongW(42, 4, u'\u3000', ios_base::left));
  EXPECT_EQ(u"-\u3000\u30005", FormatLongW(-5, 4, u'\u3000', ios_base::internal));
  // With internal, the fill goes between the prefix and the digits: width 5 is 0x (2) + one fill +
  // ff (2).
  EXPECT_EQ(u"0x\u00B7ff", FormatInt64W(255, 5, u'\u00B7',
                                        ios_base::hex | ios_base::showbase | ios_base::internal));
  EXPECT_EQ(u"\u30001.5", FormatFloatW(1.5f, 6, 4, u'\u3000'));
  EXPECT_EQ(u"0042", FormatSignedIntW(42, 4, u'0'));
  EXPECT_EQ(u"ff", FormatIntW(255, 0, u' ', ios_base::hex));
}

// A true second argument selects yes/no; a false one selects true/false.
TEST(BoolToStringTest, Table) {
  EXPECT_EQ("yes", BoolToString(true, true));
  EXPECT_EQ("no", BoolToString(false, true));
  EXPECT_EQ("true", BoolToString(true, false));
  EXPECT_EQ("false", BoolToString(false, false));
  EXPECT_EQ(u"no", BoolToStringW(false, true));
  EXPECT_EQ(u"true", BoolToStringW(true, false));
}

// The same table is run through four readers. Overflow clamps: "4294967297" is 2^32 + 1, which
// would wrap to 1 but gives INT32_MAX. No space is allowed after the sign ("- 1" gives 0). Hex is
// not read ("0x10" gives 0). An embedded NUL ends the text, so "5\05" gives 5.
TEST(ToIntTest, ReadsLikeAtoiWith32BitClamping) {
  const struct {
    std::string text;
    int32_t value;
  } cases[] = {
      {"42", 42},
      {"  -17x", -17},
      {"+5", 5},
      {"\t\n\v\f\r 9", 9},
      {"1 2", 1},
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 1", 0},
      {"0x10", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},  // clamps rather than wrapping
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"4294967297", INT32_MAX},
      {"99999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999", INT32_MIN},
      {"5\0"
       "5"s,
       5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, ToInt(c.text)) << c.text;
    EXPECT_EQ(c.value, ToLong(c.text)) << c.text;
    EXPECT_EQ(c.value, ToIntW(W(c.text))) << c.text;
    EXPECT_EQ(c.value, ToLongW(W(c.text))) << c.text;
  }
}

// Values above UINT32_MAX give UINT32_MAX. A negative value is negated modulo 2^32, so "-1" gives
// 4294967295 and "-4294967295" gives 1. "-4294967296" is out of range in magnitude and gives
// UINT32_MAX.
TEST(ToUIntTest, ReadsLikeStrtoulWith32Bits) {
  const struct {
    std::string text;
    uint32_t value;
  } cases[] = {
      {"42", 42},
      {" +7", 7},
      {"12abc", 12},
      {"x", 0},
      {"4294967295", UINT32_MAX},
      {"4294967296", UINT32_MAX},  // out of range, not 0
      {"18446744073709551616", UINT32_MAX},
      {"-1", 4294967295u},  // a negative number wraps
      {"-4294967295", 1},
      {"-4294967296", UINT32_MAX},  // out of range whatever the sign
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, ToUInt(c.text)) << c.text;
    EXPECT_EQ(c.value, ToULong(c.text)) << c.text;
    EXPECT_EQ(c.value, ToUIntW(W(c.text))) << c.text;
    EXPECT_EQ(c.value, ToULongW(W(c.text))) << c.text;
  }
}

// These are the same rules at 64 bits: "-1" wraps to UINT64_MAX, trailing text such as a space is
// ignored, and empty text gives 0.
TEST(ToUInt64Test, ReadsLikeStrtoullWith64Bits) {
  const struct {
    std::string text;
    uint64_t value;
  } cases[] = {
      {"4294967296", 4294967296ull},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", UINT64_MAX},
      {"99999999999999999999999", UINT64_MAX},
      {"-1", UINT64_MAX},
      {"-18446744073709551615", 1},
      {"-18446744073709551616", UINT64_MAX},
      {" 12 ", 12},
      {"", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, ToUInt64(c.text)) << c.text;
    EXPECT_EQ(c.value, ToUInt64W(W(c.text))) << c.text;
  }
}

// Out-of-range results follow the expectations: 1e39 fits a double but becomes float infinity,
// 1e400 gives infinity too, and 1e-50 becomes 0.
TEST(ToFloatTest, ReadsLikeAtofRoundedToFloat) {
  const float kInfinity = std::numeric_limits<float>::infinity();
  const struct {
    std::string text;
    float value;
  } cases[] = {
      {"1.5", 1.5f},
      {" -2.25e1x", -22.5f},
      {"0.1", 0.1f},
      {".5", 0.5f},
      {"abc", 0.0f},
      {"", 0.0f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"1e39", kInfinity},  // beyond the float range
      {"-1e39", -kInfinity},
      {"1e400", kInfinity},  // beyond the double range as well
      {"1e-50", 0.0f},
      {"2\0"
       "5"s,
       2.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, ToFloat(c.text)) << c.text;
    EXPECT_EQ(c.value, ToFloatW(W(c.text))) << c.text;
  }
}

TEST(ReadersTest, WideUnitsBeyondAsciiAreNotDigits) {
  // U+0131 and U+0135 have the low bytes of '1' and '5'; U+0661 is an Arabic
  // digit. None of them is a digit here.
  EXPECT_EQ(12, ToIntW(u"12\u0131"));
  EXPECT_EQ(0, ToIntW(u"\u0131"));
  EXPECT_EQ(0, ToIntW(u"\u0661"));
  EXPECT_EQ(0u, ToUIntW(u"\u0135"));
  EXPECT_EQ(0u, ToUInt64W(u"\u0131"));
  EXPECT_EQ(1.5f, ToFloatW(u"1.5\u0135"));
  EXPECT_EQ(0.0f, ToFloatW(u"\u0131.5"));
  // Reading stops at the first unit that is not an ASCII digit, so the CJK text after 7 is
  // ignored.
  EXPECT_EQ(7, ToIntW(u" 7版本"));
}

// Only text starting with "true" or "yes", in any case, is true. So "yesterday" and "trueish" are
// true, while " true" with a leading space, "1" and prefixes such as "tru" are false.
TEST(ToBoolTest, Table) {
  const struct {
    std::string text;
    bool value;
  } cases[] = {
      {"true", true},      {"True", true},    {"TRUE", true}, {"YES", true}, {"yes", true},
      {"yesterday", true}, {"trueish", true}, {"1", false},   {"", false},   {"no", false},
      {"false", false},    {" true", false},  {"tru", false}, {"ye", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, ToBool(c.text)) << c.text;
    EXPECT_EQ(c.value, ToBoolW(W(c.text))) << c.text;
  }
}

// The whole text must be a number. Leading whitespace is allowed, but a trailing space, a newline,
// a letter or an embedded NUL makes it false, as does a lone sign.
TEST(IsNumberTest, Table) {
  const struct {
    std::string text;
    bool value;
  } cases[] = {
      {"1.5", true},  {"-2", true},    {" 1.5", true},  {"1e3", true},    {".5", true},
      {"+3", true},   {"1.5 ", false}, {"1.5x", false}, {"", false},      {" ", false},
      {"abc", false}, {"-", false},    {"1\0"s, false}, {"1.5\n", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value, IsNumber(c.text)) << c.text;
    EXPECT_EQ(c.value, IsNumberW(W(c.text))) << c.text;
  }
}

// A non-ASCII unit anywhere makes the text false, even U+3000 where a leading space would be
// allowed.
TEST(IsNumberTest, WideUnitsBeyondAsciiMakeItFalse) {
  EXPECT_FALSE(IsNumberW(u"1.5\u3000"));
  EXPECT_FALSE(IsNumberW(u"\u30001.5"));
  EXPECT_FALSE(IsNumberW(u"\u0131"));
  EXPECT_FALSE(IsNumberW(u"1\u0135"));
}

// GTK sets the C library's locale from the environment; in a locale whose
// decimal point is a comma the texts must not change.
class StringNumbersInCommaLocaleTest : public testing_support::CommaLocaleTest {};

// Under the comma locale, floats keep '.', integers get no digit grouping, and "1,5" is still not
// a number.
TEST_F(StringNumbersInCommaLocaleTest, NumbersKeepTheirDecimalPoint) {
  EXPECT_EQ("1.5", FormatFloat(1.5f, 6));
  EXPECT_EQ(u"1.5", FormatFloatW(1.5f, 6));
  EXPECT_EQ("1234567", FormatInt(1234567));
  EXPECT_EQ(1.5f, ToFloat("1.5"));
  EXPECT_TRUE(IsNumber("1.5"));
  EXPECT_FALSE(IsNumber("1,5"));
}

}  // namespace
}  // namespace zelvo
