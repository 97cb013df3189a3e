// Named values kept on a window, gone when it ends.
#pragma once

#include <string>

#include "platform/win/window_types.h"

namespace win {

// Sets or replaces the value; false when the handle is not a window.
bool SetProp(HWND hwnd, const std::string& name, HANDLE value);
// The value, or null when the window has none by that name.
HANDLE GetProp(HWND hwnd, const std::string& name);
// Removes the value and returns it (null when there was none).
HANDLE RemoveProp(HWND hwnd, const std::string& name);

}  // namespace win
