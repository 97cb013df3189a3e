// Window titles (UTF-8).
#pragma once

#include <string>

#include "platform/win/window_types.h"

namespace win {

bool SetWindowText(HWND hwnd, const std::string& title);
// Empty when the window has no title or the handle is not a window.
std::string GetWindowText(HWND hwnd);

}  // namespace win
