/*
 * Checks PlanSetWindowPos, which turns SetWindowPos's insert-after handle and SWP_ flags into
 * separate actions: move, resize, show, hide, raise, lower, and whether and how to change
 * keep-above.
 */
#include "platform/win/window_pos.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

// SWP_NOZORDER cancels every z-order action, whatever the insert-after value. HWND_TOPMOST raises
// the window and sets keep-above, HWND_NOTOPMOST only clears keep-above, HWND_BOTTOM lowers it,
// and any other window's handle leads to no z-order action. When both show and hide are set, only
// show is planned.
TEST(WindowPosTest, FlagsAndInsertAfterPlanTheCall) {
  const HWND other = HandleFromValue(0x1000);
  const struct {
    const char* what;
    HWND insert_after;
    UINT flags;
    WindowPosPlan want;  // move, resize, show, hide, raise, lower, change above, above
  } cases[] = {
      // The tray menu's placement: moved, shown on top, its size kept.
      {"menu at the cursor",
       HWND_TOP,
       SWP_SHOWWINDOW | SWP_NOSIZE,
       {true, false, true, false, true, false, false, false}},
      {"everything", HWND_TOP, 0, {true, true, false, false, true, false, false, false}},
      {"nothing but z-order",
       HWND_BOTTOM,
       SWP_NOMOVE | SWP_NOSIZE,
       {false, false, false, false, false, true, false, false}},
      {"z-order kept",
       HWND_TOP,
       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER,
       {false, false, false, false, false, false, false, false}},
      {"made topmost",
       HWND_TOPMOST,
       SWP_NOMOVE | SWP_NOSIZE,
       {false, false, false, false, true, false, true, true}},
      {"topmost no more",
       HWND_NOTOPMOST,
       SWP_NOMOVE | SWP_NOSIZE,
       {false, false, false, false, false, false, true, false}},
      {"topmost flag ignored without z-order",
       HWND_TOPMOST,
       SWP_NOZORDER,
       {true, true, false, false, false, false, false, false}},
      {"after another window",
       other,
       SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW,
       {false, false, false, true, false, false, false, false}},
      {"show wins over hide",
       HWND_TOP,
       SWP_NOZORDER | SWP_SHOWWINDOW | SWP_HIDEWINDOW,
       {true, true, true, false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each field is compared on its own, so a failure names the action that differs.
    const WindowPosPlan got = PlanSetWindowPos(c.insert_after, c.flags);
    EXPECT_EQ(c.want.move, got.move);
    EXPECT_EQ(c.want.resize, got.resize);
    EXPECT_EQ(c.want.show, got.show);
    EXPECT_EQ(c.want.hide, got.hide);
    EXPECT_EQ(c.want.raise, got.raise);
    EXPECT_EQ(c.want.lower, got.lower);
    EXPECT_EQ(c.want.change_keep_above, got.change_keep_above);
    EXPECT_EQ(c.want.keep_above, got.keep_above);
  }
}

}  // namespace
