#include "web/browser/window_hit_test.h"

#include <algorithm>
#include <limits>

#include "platform/win/window_messages.h"
#include "platform/win/window_rect.h"

namespace {

bool InAnyHole(const std::vector<win::RECT>* holes, win::POINT point) {
  if (holes == nullptr) return false;
  return std::any_of(holes->begin(), holes->end(),
                     [point](const win::RECT& hole) { return win::PtInRect(hole, point); });
}

// A resize code, or 0 when the point is not on the border.
int ResizeBorderCode(const win::RECT& client, win::POINT point) {
  if (!win::PtInRect(client, point)) return 0;
  const int64_t inner_left = int64_t{client.left} + kResizeBorderWidth;
  const int64_t inner_top = int64_t{client.top} + kResizeBorderWidth;
  const int64_t inner_right = int64_t{client.right} - kResizeBorderWidth;
  const int64_t inner_bottom = int64_t{client.bottom} - kResizeBorderWidth;
  // Inside the inner rectangle (left and top inclusive, right and bottom
  // exclusive) is not a border point. An inner rectangle that is empty
  // because the window is small leaves the whole client area border.
  if (point.x >= inner_left && point.x < inner_right && point.y >= inner_top &&
      point.y < inner_bottom) {
    return 0;
  }
  if (point.x <= inner_left) {
    if (point.y <= inner_top) return win::HTTOPLEFT;
    if (point.y < inner_bottom) return win::HTLEFT;
    return win::HTBOTTOMLEFT;
  }
  if (point.x >= inner_right) {
    if (point.y <= inner_top) return win::HTTOPRIGHT;
    if (point.y < inner_bottom) return win::HTRIGHT;
    return win::HTBOTTOMRIGHT;
  }
  if (point.y <= inner_top) return win::HTTOP;
  if (point.y >= inner_bottom) return win::HTBOTTOM;
  return 0;
}

bool InCaptionBand(const WindowHitFrame& frame, win::POINT point) {
  if (!frame.caption_drag || frame.caption_height == 0) return false;
  // The band may be taller than 32-bit coordinates reach: it then ends at
  // the largest coordinate instead of wrapping round above the window.
  const int64_t bottom = std::min<int64_t>(int64_t{frame.client.top} + frame.caption_height,
                                           std::numeric_limits<int32_t>::max());
  const win::RECT band{frame.client.left, frame.client.top, frame.client.right,
                       static_cast<int32_t>(bottom)};
  return win::PtInRect(band, point);
}

}  // namespace

int WindowHitTest(const WindowHitFrame& frame, win::POINT point) {
  if (InAnyHole(frame.caption_holes, point)) return win::HTCLIENT;
  if (frame.resizable && !frame.maximized) {
    if (const int code = ResizeBorderCode(frame.client, point)) return code;
  }
  if (InCaptionBand(frame, point)) return win::HTCAPTION;
  return win::HTCLIENT;
}
