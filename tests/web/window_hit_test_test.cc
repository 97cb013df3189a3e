/*
 * Tests WindowHitTest on a 200 by 100 client rectangle. A resizable window that is not maximized
 * has a six-pixel resize border. When caption_drag is set, caption_height rows at the top form a
 * caption band. Holes in the caption answer HTCLIENT ahead of both band and border, and the border
 * answers ahead of the band. Because frame_ points at holes_, a test changes the holes by
 * assigning holes_.
 */
#include "web/window_hit_test.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/window_messages.h"

namespace {

using win::POINT;
using win::RECT;

class WindowHitTestTest : public testing::Test {
 protected:
  WindowHitTestTest() {
    // Right and bottom are exclusive, so points inside run from x 0 to 199 and y 0 to 99.
    frame_.client = RECT{0, 0, 200, 100};
    frame_.caption_holes = &holes_;
  }

  int At(int32_t x, int32_t y) const { return WindowHitTest(frame_, POINT{x, y}); }

  std::vector<RECT> holes_;
  WindowHitFrame frame_;
};

TEST_F(WindowHitTestTest, ResizeBorderOfSixPixels) {
  frame_.resizable = true;
  struct Case {
    int32_t x, y;
    int code;
  };
  // The side bands are six pixels: x 0 to 5 on the left, 194 to 199 on the right and y 94 to 99 at
  // the bottom. Along the top edge, the corner still answers at x 6 and the top begins at x 7.
  // Points outside the rectangle, at x -1 or 200, give HTCLIENT.
  const Case cases[] = {
      {0, 0, win::HTTOPLEFT},     {6, 0, win::HTTOPLEFT},        {7, 0, win::HTTOP},
      {6, 6, win::HTCLIENT},      {199, 50, win::HTRIGHT},       {100, 94, win::HTBOTTOM},
      {100, 93, win::HTCLIENT},   {0, 50, win::HTLEFT},          {199, 0, win::HTTOPRIGHT},
      {0, 99, win::HTBOTTOMLEFT}, {199, 99, win::HTBOTTOMRIGHT}, {194, 50, win::HTRIGHT},
      {193, 50, win::HTCLIENT},   {5, 50, win::HTLEFT},          {200, 50, win::HTCLIENT},
      {-1, 50, win::HTCLIENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(At(c.x, c.y), c.code);
  }
}

TEST_F(WindowHitTestTest, MaximisedOrFixedWindowHasNoBorder) {
  // Covers both ways of having no border: resizable but maximized, or not resizable.
  for (const bool maximized : {true, false}) {
    frame_.resizable = maximized;
    frame_.maximized = maximized;
    for (const POINT point :
         {POINT{0, 0}, POINT{6, 0}, POINT{7, 0}, POINT{199, 50}, POINT{100, 94}}) {
      EXPECT_EQ(At(point.x, point.y), win::HTCLIENT) << point.x << ", " << point.y;
    }
  }
}

TEST_F(WindowHitTestTest, CaptionBandEndsAtItsHeight) {
  frame_.caption_drag = true;
  frame_.caption_height = 30;
  // Rows 0 to 29 form the band and row 30 does not. Column 200 is outside the rectangle.
  EXPECT_EQ(At(100, 0), win::HTCAPTION);
  EXPECT_EQ(At(100, 29), win::HTCAPTION);
  EXPECT_EQ(At(100, 30), win::HTCLIENT);
  EXPECT_EQ(At(199, 10), win::HTCAPTION);
  EXPECT_EQ(At(200, 10), win::HTCLIENT);
}

// The band needs both caption_drag and a nonzero height.
TEST_F(WindowHitTestTest, NoBandWithoutDragOrHeight) {
  frame_.caption_drag = false;
  frame_.caption_height = 30;
  EXPECT_EQ(At(100, 10), win::HTCLIENT);
  frame_.caption_drag = true;
  frame_.caption_height = 0;
  EXPECT_EQ(At(100, 0), win::HTCLIENT);
}

TEST_F(WindowHitTestTest, BorderWinsOverBand) {
  frame_.resizable = true;
  frame_.caption_drag = true;
  frame_.caption_height = 30;
  // y 3 lies in both border and band, and the border answers.
  EXPECT_EQ(At(100, 3), win::HTTOP);
  EXPECT_EQ(At(100, 10), win::HTCAPTION);
}

TEST_F(WindowHitTestTest, HoleWinsOverBandAndBorder) {
  frame_.resizable = true;
  frame_.caption_drag = true;
  frame_.caption_height = 30;
  // The second hole covers the top-right corner.
  holes_ = {RECT{10, 0, 30, 20}, RECT{190, 0, 200, 10}};
  EXPECT_EQ(At(15, 10), win::HTCLIENT);   // band
  EXPECT_EQ(At(15, 0), win::HTCLIENT);    // top border
  EXPECT_EQ(At(199, 0), win::HTCLIENT);   // corner
  EXPECT_EQ(At(30, 10), win::HTCAPTION);  // a hole's right edge is outside it
  EXPECT_EQ(At(15, 20), win::HTCAPTION);  // and so is its bottom edge
  // x 9 is just left of the first hole, so the top border applies again.
  EXPECT_EQ(At(9, 0), win::HTTOP);
}

TEST_F(WindowHitTestTest, MissingHoleListMeansNoHoles) {
  frame_.caption_holes = nullptr;
  frame_.caption_drag = true;
  frame_.caption_height = 30;
  EXPECT_EQ(At(15, 10), win::HTCAPTION);
}

// A band taller than coordinates reach must not wrap round to nothing.
TEST_F(WindowHitTestTest, HugeCaptionHeightCoversTheWindow) {
  frame_.caption_drag = true;
  // Adding this height to the top must not wrap round. With the top at 1000, adding 0x80000000
  // also exceeds the signed 32-bit range.
  frame_.caption_height = 0xFFFFFFFFu;
  EXPECT_EQ(At(100, 0), win::HTCAPTION);
  EXPECT_EQ(At(100, 99), win::HTCAPTION);
  frame_.client = RECT{0, 1000, 200, 1100};
  frame_.caption_height = 0x80000000u;
  EXPECT_EQ(At(100, 1050), win::HTCAPTION);
}

TEST_F(WindowHitTestTest, WindowSmallerThanTwoBordersIsAllBorder) {
  frame_.resizable = true;
  // In a 10 by 10 rectangle, every point is within six pixels of two edges: (5, 5) is top-left and
  // (9, 9) is bottom-right.
  frame_.client = RECT{0, 0, 10, 10};
  EXPECT_EQ(At(5, 5), win::HTTOPLEFT);
  EXPECT_EQ(At(9, 9), win::HTBOTTOMRIGHT);
}

}  // namespace
