#include "foundation/number_conversions.h"

#include <locale.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/comma_locale.h"

namespace {

using namespace std::string_literals;

TEST(DoubleToStringTest, SixDecimalsNeverAnExponent) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.500000"},
      {100, "100.000000"},
      {1e-7, "0.000000"},
      {-0.25, "-0.250000"},
      {2, "2.000000"},
      {0, "0.000000"},
      {-0.0, "-0.000000"},
      {0.1234567, "0.123457"},
      {-1e-7, "-0.000000"},
      {123456789.123456789, "123456789.123457"},
      // Beyond 31 characters: written in full, never cut short.
      {1e25, "10000000000000000905969664.000000"},
      {-1e23, "-99999999999999991611392.000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, base::DoubleToString(c.value)) << c.value;
}

TEST(DoubleToStringTest, LargestValuesAreWrittenInFull) {
  const std::string max = base::DoubleToString(DBL_MAX);
  EXPECT_EQ(309u + 7u, max.size());
  EXPECT_EQ("179769313486231570", max.substr(0, 18));
  EXPECT_EQ(".000000", max.substr(max.size() - 7));
  EXPECT_EQ("-" + max, base::DoubleToString(-DBL_MAX));
}

// A value without a JSON number form is written the way the JSON writer
// writes a missing value.
TEST(DoubleToStringTest, NonFiniteValuesAreNull) {
  EXPECT_EQ("null", base::DoubleToString(std::numeric_limits<double>::infinity()));
  EXPECT_EQ("null", base::DoubleToString(-std::numeric_limits<double>::infinity()));
  EXPECT_EQ("null", base::DoubleToString(std::numeric_limits<double>::quiet_NaN()));
}

// The digits and rounding are those of "%f" in the "C" locale, over values
// of every magnitude.
TEST(DoubleToStringTest, SameDigitsAsPrintf) {
  ASSERT_EQ(std::string("."), localeconv()->decimal_point);
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 40);
  std::vector<double> values = {0.5, 1.0000005, 2.5e-7, 0.0000015, 1e22, 4503599627370496.5};
  for (int i = 0; i < 2000; ++i)
    values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  for (double value : values) {
    char expected[400];
    std::snprintf(expected, sizeof(expected), "%f", value);
    ASSERT_EQ(expected, base::DoubleToString(value)) << value;
  }
}

TEST(StringToDoubleTest, AcceptsWholeDecimalNumbers) {
  const struct {
    std::string text;
    double value;
  } cases[] = {
      {"1e3", 1000},
      {"-0.5", -0.5},
      {"+2", 2},
      {"0", 0},
      {"1.", 1},
      {".5", 0.5},
      {"1E-2", 0.01},
      {"1.5e+2", 150},
      {"007", 7},
      {"-0", -0.0},
      {"1.7976931348623157e308", DBL_MAX},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    double out = -1;
    EXPECT_TRUE(base::StringToDouble(c.text, &out)) << c.text;
    EXPECT_EQ(c.value, out) << c.text;
  }
}

// Every rejection still stores what the conversion produced.
TEST(StringToDoubleTest, RejectsAndStillStoresTheValue) {
  const double huge = HUGE_VAL;
  const struct {
    std::string text;
    double stored;
  } cases[] = {
      {"", 0},
      {" 1", 1},  // leading white space
      {"\t1", 1},
      {"1 ", 1},  // trailing white space
      {"1a", 1},
      {"1\0"s, 1},  // an embedded zero byte
      {"1\0"
       "2"s,
       1},
      {"1,5", 1},  // a comma is never a decimal point
      {"1e", 1},
      {"1e+", 1},
      {"1e999", huge},  // out of range
      {"-1e999", -huge},
      {"0x10", 0},  // forms the old run-time did not read
      {"0X1p3", 0},
      {"inf", 0},
      {"-Infinity", 0},
      {"nan", 0},
      {"NAN(123)", 0},
      {".", 0},
      {"-", 0},
      {"e5", 0},
      {"abc", 0},
  };
  for (const auto& c : cases) {
    double out = -1;
    EXPECT_FALSE(base::StringToDouble(c.text, &out)) << c.text;
    EXPECT_EQ(c.stored, out) << c.text;
  }
}

TEST(StringToDoubleTest, UnderflowIsOutOfRange) {
  double out = -1;
  EXPECT_FALSE(base::StringToDouble("1e-400", &out));
  EXPECT_EQ(0.0, out);
  EXPECT_FALSE(base::StringToDouble("1e-310", &out));  // only a subnormal fits
  EXPECT_GT(out, 0.0);
  EXPECT_TRUE(base::StringToDouble("2.2250738585072014e-308", &out));  // DBL_MIN
  EXPECT_EQ(DBL_MIN, out);
}

TEST(StringToDoubleTest, ReadsBackWhatDoubleToStringWrites) {
  for (double value : {0.0, 1.5, -0.25, 123456.789012, 1e25, -DBL_MAX}) {
    double out = 0;
    ASSERT_TRUE(base::StringToDouble(base::DoubleToString(value), &out)) << value;
    EXPECT_NEAR(value, out, std::fabs(value) * 1e-15 + 1e-6);
  }
}

// The program runs under the user's locale (GTK sets it at start-up); one
// with a decimal comma must change neither conversion.
class DoubleConversionsInCommaLocaleTest : public testing_support::CommaLocaleTest {};

TEST_F(DoubleConversionsInCommaLocaleTest, ConversionsKeepThePoint) {
  char local[32];
  std::snprintf(local, sizeof(local), "%f", 1.5);
  ASSERT_EQ(std::string("1,500000"), local);  // the locale is in force

  EXPECT_EQ("1.500000", base::DoubleToString(1.5));
  EXPECT_EQ("-0.250000", base::DoubleToString(-0.25));
  double out = 0;
  EXPECT_TRUE(base::StringToDouble("1.5", &out));
  EXPECT_EQ(1.5, out);
  EXPECT_FALSE(base::StringToDouble("1,5", &out));
  EXPECT_EQ(1.0, out);
}

}  // namespace
