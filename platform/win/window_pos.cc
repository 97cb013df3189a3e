/*
 * Turns SetWindowPos flags and an insert-after value into independent actions without touching any
 * window.
 */
#include "platform/win/window_pos.h"

namespace win {

WindowPosPlan PlanSetWindowPos(HWND insert_after, UINT flags) {
  WindowPosPlan plan;
  plan.move = (flags & SWP_NOMOVE) == 0;
  plan.resize = (flags & SWP_NOSIZE) == 0;
  plan.show = (flags & SWP_SHOWWINDOW) != 0;
  // Flags 0x00C0 ask both, and give show alone.
  plan.hide = !plan.show && (flags & SWP_HIDEWINDOW) != 0;
  if ((flags & SWP_NOZORDER) == 0) {
    if (insert_after == HWND_TOP) {
      plan.raise = true;
    } else if (insert_after == HWND_BOTTOM) {
      plan.lower = true;
    } else if (insert_after == HWND_TOPMOST) {
      plan.change_keep_above = true;
      plan.keep_above = true;
      plan.raise = true;
    } else if (insert_after == HWND_NOTOPMOST) {
      plan.change_keep_above = true;
      plan.keep_above = false;
    }
  }
  return plan;
}

}  // namespace win
