/*
 * Maps Windows style bits to the GTK toplevel settings they stand for, without touching any
 * window.
 */
#include "platform/win/window_styles.h"

namespace win {

WindowTraits TraitsForStyles(DWORD style, DWORD ex_style, bool has_owner) {
  WindowTraits traits;
  traits.decorated = (style & WS_POPUP) == 0;
  const bool layered = (ex_style & WS_EX_LAYERED) != 0;
  traits.rgba_visual = layered;
  traits.app_paintable = layered;
  traits.keep_above = (ex_style & WS_EX_TOPMOST) != 0;
  const bool tool = (ex_style & WS_EX_TOOLWINDOW) != 0;
  traits.skip_pager = tool;
  traits.utility_type_hint = tool;
  // An owned window skips the taskbar even without WS_EX_TOOLWINDOW, yet still shows in the pager.
  traits.skip_taskbar = tool || has_owner;
  traits.transient_for_owner = has_owner;
  return traits;
}

}  // namespace win
