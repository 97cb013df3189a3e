// Where a mouse point falls on a borderless web window: in a caption hole,
// on a resize border, in the drag band, or in the page.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/window_types.h"

// Width of the resize border, inside the client area.
constexpr int32_t kResizeBorderWidth = 6;

struct WindowHitFrame {
  win::RECT client;  // the client rectangle, in client coordinates
  const std::vector<win::RECT>* caption_holes = nullptr;  // none when null
  bool resizable = false;
  bool maximized = false;
  bool caption_drag = false;
  uint32_t caption_height = 0;  // 0: no drag band
};

// The hit-test code (window_messages.h) for a point in client coordinates.
// HTCLIENT means the point is the page's: a caption hole (holes win over
// the border and the band), or anywhere no other rule claims. A maximised
// window has no resize border.
int WindowHitTest(const WindowHitFrame& frame, win::POINT point);
