/*
 * Turns a ShowWindow command and whether the window is minimised now into flags that the caller
 * applies to a toplevel; no window is touched here.
 */
#include "platform/win/show_command.h"

namespace win {

ShowPlan PlanShowCommand(int command, bool iconic) {
  ShowPlan plan;
  switch (command) {
    case SW_HIDE:
      plan.hide = true;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      plan.show = true;
      // A minimised window is only deiconified, so it returns to its earlier state; one that is
      // not minimised is unmaximised.
      if (iconic) {
        plan.deiconify = true;
      } else {
        plan.unmaximize = true;
      }
      break;
    case SW_SHOWNOACTIVATE:
    case SW_SHOW:
    case SW_SHOWNA:
      plan.show = true;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE:
      plan.show = true;
      plan.iconify = true;
      break;
    case SW_SHOWMAXIMIZED:
      plan.show = true;
      // On an iconic window SW_SHOWMAXIMIZED sets both deiconify and maximize.
      plan.deiconify = iconic;
      plan.maximize = true;
      break;
    default:
      break;
  }
  return plan;
}

}  // namespace win
