/*
 * Maps a Windows hit-test code to the window edge that a resize drag from that spot moves. The
 * edge is written through the pointer and the function returns true; for every other code it
 * returns false.
 */
#include "platform/win/resize_edge.h"

#include "platform/win/window_messages.h"

namespace win {

bool ResizeEdgeForHitCode(int hit_code, ResizeEdge* edge) {
  switch (hit_code) {
    case HTLEFT:
      *edge = ResizeEdge::kWest;
      return true;
    case HTRIGHT:
      *edge = ResizeEdge::kEast;
      return true;
    case HTTOP:
      *edge = ResizeEdge::kNorth;
      return true;
    case HTTOPLEFT:
      *edge = ResizeEdge::kNorthWest;
      return true;
    case HTTOPRIGHT:
      *edge = ResizeEdge::kNorthEast;
      return true;
    case HTBOTTOM:
      *edge = ResizeEdge::kSouth;
      return true;
    case HTBOTTOMLEFT:
      *edge = ResizeEdge::kSouthWest;
      return true;
    case HTBOTTOMRIGHT:
      *edge = ResizeEdge::kSouthEast;
      return true;
    default:
      // Client, caption and unknown codes end here, and *edge keeps whatever the caller had put in
      // it.
      return false;
  }
}

}  // namespace win
