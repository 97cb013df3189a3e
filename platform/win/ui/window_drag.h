// Moving and resizing a window with the pointer, started from a button
// press on the window: the window manager (or GDK, where none runs) follows
// the pointer until the button comes up.
#pragma once

#include <cstdint>

#include "platform/win/window_types.h"

namespace win {

// `button`, the root coordinates and `time` are those of the press.
// False when the handle is not a window, or it is hidden or disabled.
bool BeginMoveDrag(HWND hwnd, int button, int root_x, int root_y, uint32_t time);

// `hit_code` is the resize code the press hit (HTLEFT ... HTBOTTOMRIGHT);
// false for any other code, and as for BeginMoveDrag. The window's size
// limits hold during the drag.
bool BeginResizeDrag(HWND hwnd, int hit_code, int button, int root_x, int root_y, uint32_t time);

}  // namespace win
