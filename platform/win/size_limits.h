// Minimum and maximum window sizes from a window's WM_GETMINMAXINFO answer.
//
// The layer asks with every field zero; a pair the window leaves at zero (or
// sets only half of) sets no limit, so a window that answers nothing can be
// sized freely. Maximised placement is the window manager's: it keeps
// maximised windows inside the work area by itself.
#pragma once

#include <cstdint>

#include "platform/win/window_types.h"

namespace win {

struct SizeLimits {
  bool has_min = false;
  int32_t min_width = 0;
  int32_t min_height = 0;
  bool has_max = false;
  int32_t max_width = 0;
  int32_t max_height = 0;
};

// A maximum below the minimum is raised to it: the minimum wins, as it does
// when Windows tracks a window's size.
SizeLimits SizeLimitsFromMinMaxInfo(const MINMAXINFO& info);

// The size within the limits; sizes below 1 become 1 (a toplevel has at
// least one pixel each way).
void ClampToSizeLimits(const SizeLimits& limits, int32_t* width, int32_t* height);

}  // namespace win
