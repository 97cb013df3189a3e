/*
 * Checks that ResizeEdgeForHitCode returns true and sets the matching compass edge for each of the
 * eight border hit-test codes, and returns false for client, caption, 0 and 18.
 */
#include "platform/win/resize_edge.h"

#include <gtest/gtest.h>

#include "platform/win/window_messages.h"

namespace {

using namespace win;

TEST(ResizeEdgeTest, ResizeCodesGrabTheirEdgeAndOtherCodesNone) {
  const struct {
    int hit_code;
    bool resizes;
    ResizeEdge edge;
  } cases[] = {
      {HTLEFT, true, ResizeEdge::kWest},
      {HTRIGHT, true, ResizeEdge::kEast},
      {HTTOP, true, ResizeEdge::kNorth},
      {HTTOPLEFT, true, ResizeEdge::kNorthWest},
      {HTTOPRIGHT, true, ResizeEdge::kNorthEast},
      {HTBOTTOM, true, ResizeEdge::kSouth},
      {HTBOTTOMLEFT, true, ResizeEdge::kSouthWest},
      {HTBOTTOMRIGHT, true, ResizeEdge::kSouthEast},
      {HTCLIENT, false, ResizeEdge::kNorthWest},
      {HTCAPTION, false, ResizeEdge::kNorthWest},
      {0, false, ResizeEdge::kNorthWest},
      {18, false, ResizeEdge::kNorthWest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hit_code);
    // The edge is only checked when resizing is expected, so the kNorthWest in the non-resizing
    // rows is never compared.
    ResizeEdge edge = ResizeEdge::kNorthWest;
    EXPECT_EQ(c.resizes, ResizeEdgeForHitCode(c.hit_code, &edge));
    if (c.resizes) {
      EXPECT_EQ(c.edge, edge);
    }
  }
}

}  // namespace
