/*
 * Computes the origin that centres a web window over another rectangle, the tracking sizes a
 * window is created with, and the WM_GETMINMAXINFO answer built from those sizes. Positions and
 * sizes are worked out in 64 bits and clamped back into 32-bit range, so extreme rectangles
 * saturate instead of wrapping.
 */
#include "web/browser/window_placement.h"

#include <algorithm>
#include <limits>

#include "platform/win/window_rect.h"

namespace {

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// With start 100, end 500 and size 200, the span is 400 and the result is 100 + 200 / 2 = 200.
// With start 0, end 100 and size 301, -201 / 2 truncates to -100.
int32_t CenteredStart(int32_t start, int32_t end, int32_t size) {
  // 64-bit: a far-off reference or a huge window must not wrap round.
  const int64_t span = int64_t{end} - start;
  return ClampToInt32(start + (span - size) / 2);
}

bool PairSet(int32_t width, int32_t height) { return width > 0 && height > 0; }

}  // namespace

win::POINT CenteredOrigin(const win::RECT& reference, int32_t width, int32_t height) {
  return win::POINT{CenteredStart(reference.left, reference.right, width),
                    CenteredStart(reference.top, reference.bottom, height)};
}

TrackSizes TrackSizesForCreate(const TrackSizes& set, bool resizable, const win::RECT& rect) {
  TrackSizes sizes = set;
  if (resizable) return sizes;
  const int32_t width = ClampToInt32(int64_t{rect.right} - rect.left);
  const int32_t height = ClampToInt32(int64_t{rect.bottom} - rect.top);
  // Either value at 0 resets both values of the pair, so a minimum of 300 by 0 becomes the
  // creation size in both dimensions rather than staying 300 wide.
  if (sizes.min_width == 0 || sizes.min_height == 0) {
    sizes.min_width = width;
    sizes.min_height = height;
  }
  if (sizes.max_width == 0 || sizes.max_height == 0) {
    sizes.max_width = width;
    sizes.max_height = height;
  }
  return sizes;
}

// Fields that belong to an unset pair keep whatever the caller already had in info.
void FillMinMaxInfo(const TrackSizes& sizes, const win::RECT& work_area, win::MINMAXINFO* info) {
  if (PairSet(sizes.min_width, sizes.min_height)) {
    info->ptMinTrackSize = win::POINT{sizes.min_width, sizes.min_height};
  }
  if (PairSet(sizes.max_width, sizes.max_height)) {
    info->ptMaxTrackSize = win::POINT{sizes.max_width, sizes.max_height};
  } else {
    info->ptMaxPosition = win::POINT{work_area.left, work_area.top};
    info->ptMaxSize = win::POINT{win::RectWidth(work_area), win::RectHeight(work_area)};
  }
}
