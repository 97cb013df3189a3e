/*
 * Checks the RECT helpers: rectangles built from origin and size, half-open containment, and
 * conversion of points between screen and window coordinates.
 */
#include "platform/win/window_rect.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

TEST(WindowRectTest, LeftAndTopEdgesAreInsideRightAndBottomAreNot) {
  const RECT hole = RectFromOriginAndSize(10, 0, 20, 20);
  EXPECT_EQ((RECT{10, 0, 30, 20}), hole);
  EXPECT_EQ(20, RectWidth(hole));
  EXPECT_EQ(20, RectHeight(hole));
  const struct {
    POINT point;
    bool inside;
  } cases[] = {
      {{10, 0}, true},   {{29, 19}, true}, {{30, 0}, false},
      {{10, 20}, false}, {{9, 5}, false},  {{15, -1}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(c.inside, PtInRect(hole, c.point));
  }
  EXPECT_FALSE(PtInRect(RECT{}, POINT{0, 0}));
}

TEST(WindowRectTest, PointsConvertBetweenScreenAndAWindowAtAnyPlace) {
  const RECT window = RectFromOriginAndSize(-100, 50, 370, 210);
  // Client coordinates subtract the window's left and top: 10 - (-100) = 110 and 0 - 50 = -50. The
  // reverse adds them back.
  EXPECT_EQ((POINT{110, -50}), ScreenToClientPoint(window, POINT{10, 0}));
  EXPECT_EQ((POINT{10, 0}), ClientToScreenPoint(window, POINT{110, -50}));
}

}  // namespace
