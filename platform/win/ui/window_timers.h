// Window timers: WM_TIMER to the window's procedure, wParam = the timer id.
#pragma once

#include <cstddef>

#include "platform/win/window_types.h"

namespace win {

// Elapse times are held to Windows' range: at least 10 ms, at most
// 0x7FFFFFFF ms.
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Starts (or, when the window already has timer `id`, restarts) a timer that
// sends WM_TIMER every `elapse_ms` until it is killed or the window ends.
// Returns the id; 0 when the handle is not a window or the id is 0 (the
// answer could then not be told from a failure).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms);

// False when the window has no such timer. A timer may kill itself from its
// own WM_TIMER.
bool KillTimer(HWND hwnd, UINT_PTR id);

// Timers running in the program, over all windows.
size_t ActiveTimerCountForTesting();

}  // namespace win
