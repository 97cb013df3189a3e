/*
 * Tests SizeLimitsFromMinMaxInfo, which reads the track sizes of a MINMAXINFO into SizeLimits. It
 * also tests ClampToSizeLimits, which holds a width and height inside those limits. The second
 * test feeds limits built by the first, so both rules meet in it.
 */
#include "platform/win/size_limits.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

// Builds a MINMAXINFO from only its minimum and maximum track sizes.
MINMAXINFO Info(int min_w, int min_h, int max_w, int max_h) {
  MINMAXINFO info;
  info.ptMinTrackSize = POINT{min_w, min_h};
  info.ptMaxTrackSize = POINT{max_w, max_h};
  return info;
}

// A minimum or maximum counts only when both its width and height are above zero. A maximum below
// the minimum is raised to it one dimension at a time. For example, a minimum of 400×300 and a
// maximum of 200×500 give a maximum of 400×500.
TEST(SizeLimitsTest, APairSetsALimitOnlyWhenBothHalvesAreAboveZero) {
  const struct {
    const char* what;
    MINMAXINFO info;
    SizeLimits want;
  } cases[] = {
      {"nothing answered", Info(0, 0, 0, 0), {false, 0, 0, false, 0, 0}},
      {"fixed dialog", Info(370, 210, 370, 210), {true, 370, 210, true, 370, 210}},
      {"minimum only", Info(300, 200, 0, 0), {true, 300, 200, false, 0, 0}},
      {"half a minimum", Info(300, 0, 800, 600), {false, 0, 0, true, 800, 600}},
      {"half a maximum", Info(300, 200, 0, 600), {true, 300, 200, false, 0, 0}},
      {"negative halves", Info(-1, 200, 800, -5), {false, 0, 0, false, 0, 0}},
      {"maximum below minimum", Info(400, 300, 200, 500), {true, 400, 300, true, 400, 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SizeLimits got = SizeLimitsFromMinMaxInfo(c.info);
    EXPECT_EQ(c.want.has_min, got.has_min);
    EXPECT_EQ(c.want.min_width, got.min_width);
    EXPECT_EQ(c.want.min_height, got.min_height);
    EXPECT_EQ(c.want.has_max, got.has_max);
    EXPECT_EQ(c.want.max_width, got.max_width);
    EXPECT_EQ(c.want.max_height, got.max_height);
  }
}

TEST(SizeLimitsTest, SizesAreHeldWithinTheLimitsAndToAPixelAtLeast) {
  // A default SizeLimits has no limits, yet "free, empty" still turns 0 by -3 into 1 by 1, so a
  // size never drops below one pixel.
  const SizeLimits none;
  const SizeLimits fixed = SizeLimitsFromMinMaxInfo(Info(370, 210, 370, 210));
  const SizeLimits range = SizeLimitsFromMinMaxInfo(Info(100, 50, 400, 300));
  const struct {
    const char* what;
    const SizeLimits* limits;
    int32_t width, height, want_width, want_height;
  } cases[] = {
      {"free", &none, 1210, 732, 1210, 732},
      {"free, empty", &none, 0, -3, 1, 1},
      {"fixed, larger", &fixed, 1000, 1000, 370, 210},
      {"fixed, smaller", &fixed, 10, 10, 370, 210},
      {"within", &range, 200, 100, 200, 100},
      {"each way apart", &range, 50, 500, 100, 300},
  };
  // In "each way apart", width 50 is raised to the minimum of 100 while height 500 is lowered to
  // the maximum of 300, so each dimension is clamped on its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t width = c.width;
    int32_t height = c.height;
    ClampToSizeLimits(*c.limits, &width, &height);
    EXPECT_EQ(c.want_width, width);
    EXPECT_EQ(c.want_height, height);
  }
}

}  // namespace
