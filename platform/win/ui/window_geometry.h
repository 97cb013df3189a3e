// Window placement and rectangles, in screen pixels.
//
// Rectangles are the layer's own record of each window: set at once by a
// move or resize, and then follow the X server's reports (GTK sends a move
// at once and a resize at its next layout, so the two may be reported one
// after the other). GTK's own position is stale while a window is hidden,
// and a hidden window is centred over another that is hidden too.
#pragma once

#include "platform/win/window_pos.h"
#include "platform/win/window_types.h"

namespace win {

// Moves and resizes the window (the size held within the limits the window
// gives through WM_GETMINMAXINFO). `repaint` is accepted for the callers'
// sake: the window's content repaints itself.
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);

// Places, sizes, stacks, shows or hides the window as the flags say
// (window_pos.h). Activation is left to SetForegroundWindow.
bool SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags);

// The window's screen rectangle. The desktop window's is the primary
// monitor's.
bool GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, width, height): the whole of an undecorated window is client area.
bool GetClientRect(HWND hwnd, RECT* rect);
bool ScreenToClient(HWND hwnd, POINT* point);
bool ClientToScreen(HWND hwnd, POINT* point);

// The handle that stands for the whole screen, as a reference to centre on.
// It serves GetWindowRect, GetClientRect and the point conversions only:
// IsWindow does not count it, and it takes no messages or placement.
HWND GetDesktopWindow();

}  // namespace win
