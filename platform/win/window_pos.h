// SetWindowPos's flags and insert-after values, and what a call does.
#pragma once

#include "platform/win/window_types.h"

namespace win {

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// The special insert-after values. Window handles never take these values.
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = HandleFromValue(1);
inline const HWND HWND_TOPMOST = HandleFromValue(static_cast<uintptr_t>(-1));
inline const HWND HWND_NOTOPMOST = HandleFromValue(static_cast<uintptr_t>(-2));

struct WindowPosPlan {
  bool move = false;
  bool resize = false;
  bool show = false;
  bool hide = false;
  bool raise = false;
  bool lower = false;
  bool change_keep_above = false;
  bool keep_above = false;
};

// Placing after another window of the program changes no stacking (the
// windows stand above their owners by transient-for). Showing wins over
// hiding when both are asked.
WindowPosPlan PlanSetWindowPos(HWND insert_after, UINT flags);

}  // namespace win
