// Window styles the web windows are created with, and what each asks of a
// GTK toplevel.
#pragma once

#include "platform/win/window_types.h"

namespace win {

constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;

constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_LAYERED = 0x00080000;

// The toplevel settings a style combination stands for.
struct WindowTraits {
  bool decorated = true;           // no WS_POPUP: the window manager's frame
  bool rgba_visual = false;        // WS_EX_LAYERED: per-pixel alpha
  bool app_paintable = false;      // WS_EX_LAYERED: GTK paints no background
  bool keep_above = false;         // WS_EX_TOPMOST
  bool skip_taskbar = false;       // WS_EX_TOOLWINDOW, or owned
  bool skip_pager = false;         // WS_EX_TOOLWINDOW
  bool utility_type_hint = false;  // WS_EX_TOOLWINDOW (still takes focus)
  bool transient_for_owner = false;
};

// Owned windows have no taskbar button of their own, as on Windows; the
// minimise and maximise boxes have nothing to draw on an undecorated window.
WindowTraits TraitsForStyles(DWORD style, DWORD ex_style, bool has_owner);

}  // namespace win
