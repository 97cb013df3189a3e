/*
 * Checks the window placement helpers against worked cases. CenteredOrigin centres a size over a
 * reference rectangle. TrackSizesForCreate fills a window's unset size pairs from its creation
 * rectangle. FillMinMaxInfo copies the set pairs into a MINMAXINFO or, with no maximum, points a
 * maximised window at the work area. Together the cases show that a pair counts as set only when
 * both its numbers are above zero.
 */
#include "web/window_placement.h"

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace {

using win::MINMAXINFO;
using win::POINT;
using win::RECT;

TEST(CenteredOriginTest, CentresOverTheReference) {
  struct Case {
    RECT reference;
    int32_t width, height;
    POINT origin;
  };
  // Each origin is the reference's corner plus half the spare room, truncated toward zero. For the
  // first case that is (1920 - 1210) / 2 = 355 and (1080 - 732) / 2 = 174; for the fourth, -1 / 2
  // gives 0 and -3 / 2 gives -1.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, 1210, 732, {355, 174}},
      {{100, 50, 1310, 782}, 431, 190, {489, 321}},  // splash over the main window
      {{0, 0, 101, 101}, 10, 10, {45, 45}},          // odd halves truncated
      {{0, 0, 100, 100}, 101, 103, {0, -1}},         // negative halves toward zero
      {{-500, -300, -100, -100}, 200, 100, {-400, -250}},
      {{10, 10, 20, 20}, 40, 40, {-5, -5}},  // larger than the reference
  };
  for (const Case& c : cases) {
    const POINT origin = CenteredOrigin(c.reference, c.width, c.height);
    EXPECT_EQ(origin, c.origin) << origin.x << ", " << origin.y;
  }
}

TEST(CenteredOriginTest, ExtremeRectanglesDoNotWrap) {
  const int32_t max = std::numeric_limits<int32_t>::max();
  const int32_t min = std::numeric_limits<int32_t>::min();
  // The reference spans 2^32 - 1 pixels, whose truncated half, 2^31 - 1, added to min gives -1, so
  // the span has to be worked out wider than 32 bits.
  const POINT origin = CenteredOrigin(RECT{min, min, max, max}, 0, 0);
  EXPECT_EQ(origin, (POINT{-1, -1}));
  // Half of (10 + max) added to max - 10 lies past max; the expected origin is max, clamped
  // instead of wrapped.
  const POINT far = CenteredOrigin(RECT{max - 10, max - 10, max, max}, -max, -max);
  EXPECT_EQ(far, (POINT{max, max}));
}

TEST(TrackSizesForCreateTest, FixedWindowWithoutSizesKeepsItsCreationSize) {
  const TrackSizes sizes = TrackSizesForCreate(TrackSizes{}, false, RECT{10, 20, 381, 406});
  EXPECT_EQ(sizes.min_width, 371);
  EXPECT_EQ(sizes.min_height, 386);
  EXPECT_EQ(sizes.max_width, 371);
  EXPECT_EQ(sizes.max_height, 386);
}

// Both pairs are half set ({300, 0} and {0, 900}), so both count as unset and take the 400 by 200
// creation size.
TEST(TrackSizesForCreateTest, HalfSetPairIsReplacedWhole) {
  const TrackSizes sizes =
      TrackSizesForCreate(TrackSizes{300, 0, 0, 900}, false, RECT{0, 0, 400, 200});
  EXPECT_EQ(sizes.min_width, 400);
  EXPECT_EQ(sizes.min_height, 200);
  EXPECT_EQ(sizes.max_width, 400);
  EXPECT_EQ(sizes.max_height, 200);
}

TEST(TrackSizesForCreateTest, SetPairsStay) {
  const TrackSizes sizes =
      TrackSizesForCreate(TrackSizes{300, 150, 0, 0}, false, RECT{0, 0, 400, 200});
  EXPECT_EQ(sizes.min_width, 300);
  EXPECT_EQ(sizes.min_height, 150);
  EXPECT_EQ(sizes.max_width, 400);
  EXPECT_EQ(sizes.max_height, 200);
}

TEST(TrackSizesForCreateTest, ResizableWindowKeepsWhatItSet) {
  const TrackSizes sizes =
      TrackSizesForCreate(TrackSizes{0, 0, 800, 0}, true, RECT{0, 0, 400, 200});
  EXPECT_EQ(sizes.min_width, 0);
  EXPECT_EQ(sizes.min_height, 0);
  EXPECT_EQ(sizes.max_width, 800);
  EXPECT_EQ(sizes.max_height, 0);
}

// The constructor seeds every field with its own negative value so each test can tell which fields
// FillMinMaxInfo wrote.
class FillMinMaxInfoTest : public testing::Test {
 protected:
  FillMinMaxInfoTest() {
    info_.ptMinTrackSize = POINT{-7, -7};
    info_.ptMaxTrackSize = POINT{-8, -8};
    info_.ptMaxPosition = POINT{-9, -9};
    info_.ptMaxSize = POINT{-10, -10};
  }
  const RECT work_area_{0, 32, 1920, 1080};
  MINMAXINFO info_;
};

TEST_F(FillMinMaxInfoTest, BothPairsSet) {
  FillMinMaxInfo(TrackSizes{100, 50, 800, 600}, work_area_, &info_);
  EXPECT_EQ(info_.ptMinTrackSize, (POINT{100, 50}));
  EXPECT_EQ(info_.ptMaxTrackSize, (POINT{800, 600}));
  EXPECT_EQ(info_.ptMaxPosition, (POINT{-9, -9}));
  EXPECT_EQ(info_.ptMaxSize, (POINT{-10, -10}));
}

TEST_F(FillMinMaxInfoTest, WithoutMaximumAMaximisedWindowCoversTheWorkArea) {
  FillMinMaxInfo(TrackSizes{100, 0, 0, 600}, work_area_, &info_);
  EXPECT_EQ(info_.ptMinTrackSize, (POINT{-7, -7}));
  EXPECT_EQ(info_.ptMaxTrackSize, (POINT{-8, -8}));
  EXPECT_EQ(info_.ptMaxPosition, (POINT{0, 32}));
  EXPECT_EQ(info_.ptMaxSize, (POINT{1920, 1048}));
}

TEST_F(FillMinMaxInfoTest, NegativeValuesSetNothing) {
  // The -1 and -600 spoil both pairs, so neither is copied and the maximised window gets the work
  // area, as it does with zeros.
  FillMinMaxInfo(TrackSizes{-1, 50, 800, -600}, work_area_, &info_);
  EXPECT_EQ(info_.ptMinTrackSize, (POINT{-7, -7}));
  EXPECT_EQ(info_.ptMaxTrackSize, (POINT{-8, -8}));
  EXPECT_EQ(info_.ptMaxSize, (POINT{1920, 1048}));
}

}  // namespace
