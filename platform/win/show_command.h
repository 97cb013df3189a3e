// ShowWindow's commands and what each does to a toplevel.
#pragma once

namespace win {

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
constexpr int SW_FORCEMINIMIZE = 11;

struct ShowPlan {
  bool hide = false;
  bool show = false;
  bool iconify = false;
  bool deiconify = false;
  bool maximize = false;
  bool unmaximize = false;
};

// Restoring brings a minimised window back to the state it had before (so a
// maximised window minimised and restored is maximised again), and a window
// that is not minimised back from maximised to its normal size. An unknown
// command plans nothing.
ShowPlan PlanShowCommand(int command, bool iconic);

}  // namespace win
