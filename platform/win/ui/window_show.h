// Showing, hiding, minimising and maximising windows.
#pragma once

#include "platform/win/show_command.h"
#include "platform/win/window_types.h"

namespace win {

// Carries out a show command (show_command.h). A hidden window comes back
// at the place the layer tracked for it, whatever the window manager did
// while it was away. Returns whether the window was visible before (a
// minimised window counts as visible); false too when the handle is not a
// window.
bool ShowWindow(HWND hwnd, int command);

bool IsWindowVisible(HWND hwnd);
// Minimised / maximised, as asked for and as the window manager reports.
bool IsIconic(HWND hwnd);
bool IsZoomed(HWND hwnd);

}  // namespace win
