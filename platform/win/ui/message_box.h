// A message box with an OK button.
#pragma once

#include <string>

#include "platform/win/window_types.h"

namespace win {

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;

constexpr int IDOK = 1;

// Shows `text` under the title `caption` and waits, in a nested loop that
// keeps every window working, until the user closes it. An owner is kept
// behind the box and takes no input meanwhile. Returns IDOK however the box
// was closed; 0, with nothing shown, for button sets other than MB_OK or
// without a display.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

}  // namespace win
