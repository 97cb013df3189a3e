// Activation and the enabled flag.
#pragma once

#include "platform/win/window_types.h"

namespace win {

// Shows the window if hidden, raises it and asks for the focus. Best effort:
// a window manager may refuse to move the focus, and a window that is only
// now being shown gets the focus only where a window manager gives it.
// False when the handle is not a window.
bool SetForegroundWindow(HWND hwnd);
// The same; returns the window that was active before, or null.
HWND SetActiveWindow(HWND hwnd);
// The program's window that has the focus, or null.
HWND GetActiveWindow();

// A disabled window takes no pointer or keyboard input; every other window
// keeps working (no grab). A press on it brings forward the enabled window
// it owns (the modal one). Returns whether it was disabled before.
bool EnableWindow(HWND hwnd, bool enable);
bool IsWindowEnabled(HWND hwnd);

}  // namespace win
