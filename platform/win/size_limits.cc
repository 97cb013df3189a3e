/*
 * Turns a window's WM_GETMINMAXINFO answer into optional minimum and maximum sizes, then clamps a
 * proposed size to them.
 */
#include "platform/win/size_limits.h"

#include <algorithm>

namespace win {

SizeLimits SizeLimitsFromMinMaxInfo(const MINMAXINFO& info) {
  SizeLimits limits;
  // Both coordinates must be positive; a minimum of {200, 0}, for example, sets no minimum at all.
  if (info.ptMinTrackSize.x > 0 && info.ptMinTrackSize.y > 0) {
    limits.has_min = true;
    limits.min_width = info.ptMinTrackSize.x;
    limits.min_height = info.ptMinTrackSize.y;
  }
  if (info.ptMaxTrackSize.x > 0 && info.ptMaxTrackSize.y > 0) {
    limits.has_max = true;
    // With a minimum of 300x200 and a maximum of 250x400, the maximum becomes 300x400.
    limits.max_width = std::max(info.ptMaxTrackSize.x, limits.min_width);
    limits.max_height = std::max(info.ptMaxTrackSize.y, limits.min_height);
  }
  return limits;
}

void ClampToSizeLimits(const SizeLimits& limits, int32_t* width, int32_t* height) {
  if (limits.has_max) {
    *width = std::min(*width, limits.max_width);
    *height = std::min(*height, limits.max_height);
  }
  // Applied after the maximum, so the minimum prevails whenever the two conflict.
  if (limits.has_min) {
    *width = std::max(*width, limits.min_width);
    *height = std::max(*height, limits.min_height);
  }
  *width = std::max<int32_t>(*width, 1);
  *height = std::max<int32_t>(*height, 1);
}

}  // namespace win
