// Where a web window goes and how far it may be sized.
#pragma once

#include <cstdint>

#include "platform/win/window_types.h"

// The top-left corner that centres a width x height window over
// `reference` (a window rectangle). Each half is truncated toward zero, so
// a window wider than its reference sits half a pixel further left than
// rounding down would put it.
win::POINT CenteredOrigin(const win::RECT& reference, int32_t width, int32_t height);

// A window's minimum and maximum tracking sizes. A pair counts only when
// both of its values are above 0.
struct TrackSizes {
  int32_t min_width = 0;
  int32_t min_height = 0;
  int32_t max_width = 0;
  int32_t max_height = 0;
};

// The tracking sizes a window is created with. A window without a resize
// border that leaves a pair unset (either value 0) gets its creation size
// for that pair, so a fixed window stays at the size it was made.
TrackSizes TrackSizesForCreate(const TrackSizes& set, bool resizable, const win::RECT& rect);

// The WM_GETMINMAXINFO answer. Without a maximum pair, a maximised window
// covers the work area (not the task bar).
void FillMinMaxInfo(const TrackSizes& sizes, const win::RECT& work_area, win::MINMAXINFO* info);
