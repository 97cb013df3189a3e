// Rectangle arithmetic on the layer's RECT and POINT.
#pragma once

#include <cstdint>

#include "platform/win/window_types.h"

namespace win {

inline int32_t RectWidth(const RECT& rect) { return rect.right - rect.left; }
inline int32_t RectHeight(const RECT& rect) { return rect.bottom - rect.top; }

inline RECT RectFromOriginAndSize(int32_t x, int32_t y, int32_t width, int32_t height) {
  return RECT{x, y, x + width, y + height};
}

// Left and top edges belong to the rectangle, right and bottom do not.
inline bool PtInRect(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

// A screen point relative to the top-left corner of a window whose screen
// rectangle is `window_rect` (an undecorated window's client area is the
// whole window), and back.
inline POINT ScreenToClientPoint(const RECT& window_rect, POINT screen) {
  return POINT{screen.x - window_rect.left, screen.y - window_rect.top};
}
inline POINT ClientToScreenPoint(const RECT& window_rect, POINT client) {
  return POINT{client.x + window_rect.left, client.y + window_rect.top};
}

}  // namespace win
