/*
 * Tests CaptionHolesFromArguments, which turns a message's argument list into caption-hole
 * rectangles. Helpers build entries of four ints or four doubles in the order x, y, width, height
 * and put them into an argument list. Each test checks which entries become RECTs, with right = x
 * + width and bottom = y + height, and in what order. It also checks that malformed or
 * out-of-range entries are dropped without affecting the entries around them.
 */
#include "web/caption_holes.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using win::RECT;

CefRefPtr<CefListValue> IntEntry(int x, int y, int width, int height) {
  CefRefPtr<CefListValue> entry = CefListValue::Create();
  entry->SetInt(0, x);
  entry->SetInt(1, y);
  entry->SetInt(2, width);
  entry->SetInt(3, height);
  return entry;
}

CefRefPtr<CefListValue> DoubleEntry(double x, double y, double width, double height) {
  CefRefPtr<CefListValue> entry = CefListValue::Create();
  entry->SetDouble(0, x);
  entry->SetDouble(1, y);
  entry->SetDouble(2, width);
  entry->SetDouble(3, height);
  return entry;
}

// Entry i is stored at index i, so the order of the vector is the order of the holes.
CefRefPtr<CefListValue> Arguments(const std::vector<CefRefPtr<CefListValue>>& entries) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  for (size_t i = 0; i < entries.size(); ++i) arguments->SetList(i, entries[i]);
  return arguments;
}

TEST(CaptionHolesTest, EachEntryBecomesARectangleInOrder) {
  const auto holes =
      CaptionHolesFromArguments(*Arguments({IntEntry(10, 0, 20, 20), IntEntry(1150, 4, 24, 24)}));
  EXPECT_EQ(holes, (std::vector<RECT>{{10, 0, 30, 20}, {1150, 4, 1174, 28}}));
}

TEST(CaptionHolesTest, NoArgumentsMeansNoHoles) {
  EXPECT_TRUE(CaptionHolesFromArguments(*CefListValue::Create()).empty());
}

// Pages measure with getBoundingClientRect: fractional pixels are the
// usual case and must not turn into a hole at the origin.
TEST(CaptionHolesTest, DoublesAreTruncatedTowardZero) {
  const auto holes = CaptionHolesFromArguments(
      *Arguments({DoubleEntry(10.75, 0.5, 20.9, 19.99), DoubleEntry(-3.7, 2.0, 4.2, 1.0)}));
  // Each number is truncated before the sum. 10.75 + 20.9 becomes 10 + 20 = 30, and 0.5 + 19.99
  // becomes 0 + 19 = 19. -3.7 becomes -3, so its right edge is -3 + 4 = 1.
  EXPECT_EQ(holes, (std::vector<RECT>{{10, 0, 30, 19}, {-3, 2, 1, 3}}));
}

TEST(CaptionHolesTest, MixedIntegersAndDoublesInOneEntry) {
  CefRefPtr<CefListValue> entry = IntEntry(5, 6, 7, 8);
  // The width becomes 7.9, which truncates to 7: right 5 + 7 = 12 and bottom 6 + 8 = 14.
  entry->SetDouble(2, 7.9);
  EXPECT_EQ(CaptionHolesFromArguments(*Arguments({entry})), (std::vector<RECT>{{5, 6, 12, 14}}));
}

// Each helper starts from a valid entry and changes one thing, so each bad entry has exactly one
// defect.
CefRefPtr<CefListValue> WithString() {
  CefRefPtr<CefListValue> entry = IntEntry(1, 2, 3, 4);
  entry->SetString(1, "2");
  return entry;
}
CefRefPtr<CefListValue> WithNull() {
  CefRefPtr<CefListValue> entry = IntEntry(1, 2, 3, 4);
  entry->SetNull(3);
  return entry;
}
CefRefPtr<CefListValue> WithBool() {
  CefRefPtr<CefListValue> entry = IntEntry(1, 2, 3, 4);
  entry->SetBool(0, true);
  return entry;
}
CefRefPtr<CefListValue> ThreeNumbers() {
  CefRefPtr<CefListValue> entry = IntEntry(1, 2, 3, 4);
  // Shrinking the list to three values drops the height.
  entry->SetSize(3);
  return entry;
}
CefRefPtr<CefListValue> FiveNumbers() {
  CefRefPtr<CefListValue> entry = IntEntry(1, 2, 3, 4);
  entry->SetInt(4, 5);
  return entry;
}
CefRefPtr<CefListValue> NestedList() {
  CefRefPtr<CefListValue> entry = IntEntry(1, 2, 3, 4);
  entry->SetList(0, IntEntry(1, 2, 3, 4));
  return entry;
}

// Every malformed entry is skipped and the well-formed ones around it
// still count.
TEST(CaptionHolesTest, EntriesThatAreNotFourNumbersAreSkipped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // The last four entries are doubles that are either not finite or, at 1e12, beyond the int
  // range.
  const std::vector<CefRefPtr<CefListValue>> bad_entries = {
      WithString(),
      WithNull(),
      WithBool(),
      ThreeNumbers(),
      FiveNumbers(),
      NestedList(),
      CefListValue::Create(),
      DoubleEntry(nan, 0, 10, 10),
      DoubleEntry(0, 0, infinity, 10),
      DoubleEntry(0, -infinity, 10, 10),
      DoubleEntry(1e12, 0, 10, 10),
  };
  for (size_t i = 0; i < bad_entries.size(); ++i) {
    SCOPED_TRACE(i);
    const auto holes = CaptionHolesFromArguments(
        *Arguments({IntEntry(0, 0, 1, 1), bad_entries[i], IntEntry(2, 2, 1, 1)}));
    EXPECT_EQ(holes, (std::vector<RECT>{{0, 0, 1, 1}, {2, 2, 3, 3}}));
  }
}

TEST(CaptionHolesTest, ArgumentsThatAreNotListsAreSkipped) {
  CefRefPtr<CefListValue> arguments = CefListValue::Create();
  arguments->SetInt(0, 10);
  // A string that looks like a list is still a string and is skipped, like the int and the null
  // around it.
  arguments->SetString(1, "[10,0,20,20]");
  arguments->SetNull(2);
  arguments->SetList(3, IntEntry(10, 0, 20, 20));
  EXPECT_EQ(CaptionHolesFromArguments(*arguments), (std::vector<RECT>{{10, 0, 30, 20}}));
}

TEST(CaptionHolesTest, RectangleBeyondThirtyTwoBitCoordinatesIsSkipped) {
  const int max = std::numeric_limits<int>::max();
  const int min = std::numeric_limits<int>::min();
  const auto holes = CaptionHolesFromArguments(
      *Arguments({IntEntry(max, 0, 1, 1), IntEntry(0, min, 1, -1), IntEntry(max - 1, 0, 1, 1)}));
  EXPECT_EQ(holes, (std::vector<RECT>{{max - 1, 0, max, 1}}));
}

}  // namespace
