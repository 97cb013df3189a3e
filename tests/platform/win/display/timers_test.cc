// Window timers.
#include "platform/win/ui/window_timers.h"

#include "platform/win/ui/message_loop.h"
#include "platform/win/ui/window_messaging.h"
#include "tests/platform/win/display/window_test_support.h"

namespace {

using namespace win;
using window_test::PumpUntil;
using window_test::WindowLayerTest;

using TimersTest = WindowLayerTest;

TEST_F(TimersTest, ATimerSendsItsIdUntilItKillsItself) {
  // Counts are checked as differences from this starting value, so the test does not rely on it
  // being zero.
  const size_t before = ActiveTimerCountForTesting();
  int fired = 0;
  HWND hwnd =
      MakeWindow(0, 0, 100, 100, nullptr, [&fired](HWND h, UINT message, WPARAM w, LPARAM l) {
        // As the main window does with the tray's click timer.
        if (message == WM_TIMER && ++fired == 3) {
          // w is the id that the timer sends in wparam. Killing a live timer from inside its own
          // WM_TIMER returns true.
          EXPECT_TRUE(KillTimer(h, w));
        }
        return DefWindowProc(h, message, w, l);
      });
  // SetTimer answers with the id it set, here 3.
  EXPECT_EQ(3u, SetTimer(hwnd, 3, 10));
  EXPECT_EQ(before + 1, ActiveTimerCountForTesting());
  // Waits both for the third firing and for the kill to bring the count back down.
  ASSERT_TRUE(PumpUntil([&] { return fired == 3 && ActiveTimerCountForTesting() == before; }));
  for (const auto& m : Received(hwnd, WM_TIMER)) {
    EXPECT_EQ(3u, m.wparam);
    EXPECT_EQ(0, m.lparam);
  }
  // A second kill of the same id fails, because the timer is already gone.
  EXPECT_FALSE(KillTimer(hwnd, 3));
}

TEST_F(TimersTest, SettingAnIdAgainRestartsItAndBadRequestsSetNothing) {
  const size_t before = ActiveTimerCountForTesting();
  HWND hwnd = MakeWindow(0, 0, 100, 100);
  EXPECT_EQ(2u, SetTimer(hwnd, 2, 400));
  // Setting the same id again restarts that timer instead of adding one, so the count rises by one
  // only.
  EXPECT_EQ(2u, SetTimer(hwnd, 2, 400));
  EXPECT_EQ(before + 1, ActiveTimerCountForTesting());
  // Id 0 and a null window each return 0 and add no timer.
  EXPECT_EQ(0u, SetTimer(hwnd, 0, 400));
  EXPECT_EQ(0u, SetTimer(nullptr, 5, 400));
  EXPECT_EQ(before + 1, ActiveTimerCountForTesting());
  // An id never set cannot be killed.
  EXPECT_FALSE(KillTimer(hwnd, 7));
  EXPECT_TRUE(KillTimer(hwnd, 2));
  // The test waits for the count to come back down rather than checking it at once.
  ASSERT_TRUE(PumpUntil([&] { return ActiveTimerCountForTesting() == before; }));
}

TEST_F(TimersTest, TimersStopWhenTheirWindowEnds) {
  const size_t before = ActiveTimerCountForTesting();
  HWND hwnd = MakeWindow(0, 0, 100, 100);
  HWND other = MakeWindow(0, 0, 100, 100);
  SetTimer(hwnd, 2, 10);
  SetTimer(hwnd, 3, 10);
  // The same id on another window is a separate timer, which makes three in all.
  SetTimer(other, 2, 10);
  EXPECT_EQ(before + 3, ActiveTimerCountForTesting());
  // Waits for at least one firing, so the test sees a running timer stop.
  ASSERT_TRUE(PumpUntil([&] { return !Received(hwnd, WM_TIMER).empty(); }));

  DestroyWindow(hwnd);
  // A destroyed window can no longer take a timer.
  EXPECT_EQ(0u, SetTimer(hwnd, 2, 10));
  // Both of hwnd's timers are gone and other's remains, so the count is before + 1.
  ASSERT_TRUE(PumpUntil([&] { return ActiveTimerCountForTesting() == before + 1; }));
  const size_t fired_before_end = Received(hwnd, WM_TIMER).size();
  // The other window's timer goes on; the ended window gets nothing more.
  const size_t other_fired = Received(other, WM_TIMER).size();
  // Three more firings on other give hwnd time to receive anything stray. Its count must not
  // change.
  ASSERT_TRUE(PumpUntil([&] { return Received(other, WM_TIMER).size() >= other_fired + 3; }));
  EXPECT_EQ(fired_before_end, Received(hwnd, WM_TIMER).size());
}

// A modal window opened from WM_TIMER must not stop the timer that opened it.
TEST_F(TimersTest, ATimerKeepsFiringInsideAModalLoopItsOwnMessageOpened) {
  HWND dialog = nullptr;
  int fired = 0;
  bool returned = false;
  HWND hwnd = MakeWindow(0, 0, 100, 100, nullptr, [&](HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_TIMER) {
      ++fired;
      // The first firing opens the dialog and blocks inside this WM_TIMER handler. fired can reach
      // 4 only if the timer keeps firing within the nested loop.
      if (fired == 1) {
        dialog = MakeWindow(0, 0, 50, 50, h);
        EndIfStillOpenLater(dialog);
        RunModalLoop(dialog);
        returned = true;
      } else if (fired == 4) {
        PostMessage(dialog, WM_CLOSE, 0, 0);
      }
    }
    return DefWindowProc(h, message, w, l);
  });
  SetTimer(hwnd, 2, 10);
  ASSERT_TRUE(PumpUntil([&] { return returned; }));
  // This is at least 4, because more firings may arrive before the loop returns.
  EXPECT_GE(fired, 4);
  EXPECT_FALSE(IsWindow(dialog));
  KillTimer(hwnd, 2);
}

}  // namespace
