// The screen: the primary monitor, its work area and the pointer.
#pragma once

#include "platform/win/window_types.h"

namespace win {

constexpr UINT SPI_GETWORKAREA = 0x0030;

// Only SPI_GETWORKAREA is answered: `pv` points to a RECT that receives the
// primary monitor's work area (the monitor less the panels the desktop
// reserves). False for any other action, or without a display.
bool SystemParametersInfo(UINT action, UINT param, void* pv, UINT win_ini);

// The pointer's screen position; false without a display.
bool GetCursorPos(POINT* point);

// Whether a window manager runs on the display, as one that follows the
// desktop's window-manager convention names itself: a window of its own
// that the root window and that window both name. Without one nothing
// minimises a window or brings a minimised one back. False without a
// display.
bool WindowManagerRunning();

// The primary monitor's screen rectangle (the first monitor's when none is
// marked primary); false without a display.
bool PrimaryMonitorRect(RECT* rect);

}  // namespace win
