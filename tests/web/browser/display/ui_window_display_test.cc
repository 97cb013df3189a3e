// The web-window base on a real X server: modal runs, centring, and the
// answers that need a native window.
#include "web/browser/ui_window.h"

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_windowing.h"
#include "tests/support/main_loop_wait.h"

#include <gtk/gtk.h>

#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_rect.h"
#include "platform/win/window_styles.h"

namespace {

// Popup style with minimize and maximize boxes plus the layered extended style, shared by the
// plain owner windows and every TestWindow.
constexpr win::DWORD kStyle = win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX;
constexpr win::DWORD kExStyle = win::WS_EX_LAYERED;

// Each window made here may run modally; one that never ends is ended and
// fails its test. Cleared after each test, so that no watchdog outlives it.
std::vector<std::unique_ptr<testing_support::ModalWatchdog>> watchdogs;

// Arms a watchdog that ends the window if it is still stuck later. Keeping the watchdog in the
// list holds it alive until TearDown clears it.
void EndIfStillOpenLater(win::HWND hwnd) {
  watchdogs.push_back(testing_support::EndWindowIfStuck(hwnd));
}

// Opens the base class's protected setters to the tests. on_created runs once the native window
// exists, and destroyed counts OnDestroyed calls, so a test can see that the window ended exactly
// once.
class TestWindow : public CTamblinUIWindow {
 public:
  using CTamblinUIWindow::set_caption_drag;
  using CTamblinUIWindow::set_caption_height;
  using CTamblinUIWindow::set_modal_result;
  using CTamblinUIWindow::set_resizable;

  std::function<void(TestWindow*)> on_created;
  int destroyed = 0;

 protected:
  void OnCreated() override {
    // The watchdog is armed before the test's hook runs, so even a hook that never ends the modal
    // run cannot hang the suite.
    EndIfStillOpenLater(hwnd());
    if (on_created) on_created(this);
  }
  void OnDestroyed() override { ++destroyed; }
};

using testing_support::Later;

class UIWindowDisplayTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing_support::StartTestWindowing()) << "no X display"; }

  void TearDown() override {
    // Tests may already have destroyed their plain windows, hence the IsWindow check. Queued
    // destruction work is run before the watchdogs are dropped.
    for (win::HWND hwnd : plain_) {
      if (win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
    }
    testing_support::RunPending();
    watchdogs.clear();
  }

  win::HWND PlainWindow(int x, int y, int width, int height) {
    win::HWND hwnd =
        win::CreateWindowEx(kExStyle, kStyle, x, y, width, height, nullptr, win::DefWindowProc);
    EXPECT_NE(hwnd, nullptr);
    plain_.push_back(hwnd);
    return hwnd;
  }

  std::vector<win::HWND> plain_;
};

TEST_F(UIWindowDisplayTest, ModalRunDisablesTheOwnerAndReturnsTheStoredResult) {
  win::HWND owner = PlainWindow(100, 100, 400, 300);
  win::ShowWindow(owner, win::SW_SHOW);
  CefRefPtr<TestWindow> dialog = new TestWindow();
  bool owner_enabled_inside = true;
  bool modal_inside = false;
  // The hook only schedules its work. Later runs it after DoModal has entered its loop, so the
  // checks see the state during the run, and the stored 42 is what DoModal returns once the window
  // is destroyed.
  dialog->on_created = [&](TestWindow* window) {
    Later([&, window] {
      owner_enabled_inside = win::IsWindowEnabled(owner);
      modal_inside = window->is_modal();
      window->set_modal_result(42);
      win::DestroyWindow(window->hwnd());
    });
  };
  EXPECT_EQ(
      dialog->DoModal(win::RECT{0, 0, 370, 210}, "tbres://zip/alert.html", owner, kStyle, kExStyle),
      42);
  EXPECT_FALSE(owner_enabled_inside);
  EXPECT_TRUE(modal_inside);
  // After the run, the owner takes input again, the window is no longer modal, OnDestroyed ran
  // once and the handle is dead.
  EXPECT_TRUE(win::IsWindowEnabled(owner));
  EXPECT_FALSE(dialog->is_modal());
  EXPECT_EQ(dialog->destroyed, 1);
  EXPECT_FALSE(win::IsWindow(dialog->hwnd()));
}

// Without a parent, the window that was active stands for it: disabled for
// the run, then enabled and active again.
TEST_F(UIWindowDisplayTest, ModalRunWithoutParentDisablesTheActiveWindow) {
  win::HWND active = PlainWindow(100, 100, 400, 300);
  win::SetForegroundWindow(active);
  // The test waits until this window really is active before the modal run starts, since the run
  // is expected to treat the active window as its owner.
  ASSERT_TRUE(testing_support::PumpUntil([&] { return win::GetActiveWindow() == active; }));
  CefRefPtr<TestWindow> dialog = new TestWindow();
  bool active_enabled_inside = true;
  dialog->on_created = [&](TestWindow* window) {
    Later([&, window] {
      active_enabled_inside = win::IsWindowEnabled(active);
      window->EndModal(5);
    });
  };
  EXPECT_EQ(dialog->DoModal(win::RECT{0, 0, 100, 100}, "", nullptr, kStyle, kExStyle), 5);
  EXPECT_FALSE(active_enabled_inside);
  EXPECT_TRUE(win::IsWindowEnabled(active));
  EXPECT_TRUE(testing_support::PumpUntil([&] { return win::GetActiveWindow() == active; }));
}

TEST_F(UIWindowDisplayTest, ModalRunWithoutStoredResultReturnsZero) {
  CefRefPtr<TestWindow> dialog = new TestWindow();
  dialog->on_created = [](TestWindow* window) {
    // Ending through a posted WM_CLOSE stores no result, so the run returns 0.
    Later([window] { win::PostMessage(window->hwnd(), win::WM_CLOSE, 0, 0); });
  };
  EXPECT_EQ(dialog->DoModal(win::RECT{0, 0, 100, 100}, "", nullptr, kStyle, kExStyle), 0);
}

TEST_F(UIWindowDisplayTest, EndModalStoresTheResultAndEndsTheLoop) {
  CefRefPtr<TestWindow> dialog = new TestWindow();
  dialog->on_created = [](TestWindow* window) { Later([window] { window->EndModal(7); }); };
  EXPECT_EQ(dialog->DoModal(win::RECT{0, 0, 100, 100}, "", nullptr, kStyle, kExStyle), 7);
}

// Ending another window, or another modal run, while a modal run goes on
// leaves this run alone.
TEST_F(UIWindowDisplayTest, OnlyTheModalWindowsOwnEndEndsItsLoop) {
  CefRefPtr<TestWindow> outer = new TestWindow();
  CefRefPtr<TestWindow> inner = new TestWindow();
  bool outer_alive_after_inner = false;
  int32_t inner_result = -1;
  outer->on_created = [&](TestWindow* outer_window) {
    Later([&, outer_window] {
      win::HWND plain = PlainWindow(0, 0, 50, 50);
      win::DestroyWindow(plain);
      inner->on_created = [](TestWindow* inner_window) {
        Later([inner_window] {
          inner_window->set_modal_result(3);
          win::DestroyWindow(inner_window->hwnd());
        });
      };
      // This nested call blocks inside the outer window's deferred task until the inner window is
      // destroyed, then returns the 3 it stored. Afterwards the outer window must still exist and
      // still be modal, and only its own EndModal(9) ends its run.
      inner_result =
          inner->DoModal(win::RECT{0, 0, 80, 80}, "", outer_window->hwnd(), kStyle, kExStyle);
      outer_alive_after_inner = win::IsWindow(outer_window->hwnd()) && outer_window->is_modal();
      outer_window->EndModal(9);
    });
  };
  EXPECT_EQ(outer->DoModal(win::RECT{0, 0, 200, 200}, "", nullptr, kStyle, kExStyle), 9);
  EXPECT_EQ(inner_result, 3);
  EXPECT_TRUE(outer_alive_after_inner);
}

TEST_F(UIWindowDisplayTest, CreateCentresOverTheParentAndStaysHidden) {
  win::HWND owner = PlainWindow(100, 50, 401, 301);
  CefRefPtr<TestWindow> window = new TestWindow();
  int created = 0;
  window->on_created = [&](TestWindow*) { ++created; };
  ASSERT_TRUE(
      window->Create(win::RECT{0, 0, 100, 100}, "tbres://zip/x.html", owner, kStyle, kExStyle));
  EXPECT_EQ(created, 1);
  win::RECT rect;
  ASSERT_TRUE(win::GetWindowRect(window->hwnd(), &rect));
  // The owner spans x 100 to 501 and y 50 to 351, so its centre is (300, 200) with the half pixels
  // dropped. A 100 by 100 window centred there spans 250 to 350 and 150 to 250, whatever position
  // the requested rect gave.
  EXPECT_EQ(rect, (win::RECT{250, 150, 350, 250}));
  EXPECT_FALSE(win::IsWindowVisible(window->hwnd()));
  win::DestroyWindow(window->hwnd());
  EXPECT_EQ(window->destroyed, 1);
}

TEST_F(UIWindowDisplayTest, HitTestThroughTheWindowProcedure) {
  CefRefPtr<TestWindow> window = new TestWindow();
  window->set_caption_drag(true);
  window->set_caption_height(30);
  ASSERT_TRUE(window->Create(win::RECT{0, 0, 200, 100}, "", nullptr, kStyle, kExStyle));
  win::RECT rect;
  ASSERT_TRUE(win::GetWindowRect(window->hwnd(), &rect));
  // Registers one rectangle inside the title bar that is not caption, using the same process
  // message a page would send. Its first value is given as a double and the rest as ints.
  CefRefPtr<CefProcessMessage> holes = CefProcessMessage::Create("tb.action.reg_title_widget_rc");
  CefRefPtr<CefListValue> hole = CefListValue::Create();
  hole->SetDouble(0, 10.5);
  hole->SetInt(1, 0);
  hole->SetInt(2, 20);
  hole->SetInt(3, 20);
  holes->GetArgumentList()->SetList(0, hole);
  ASSERT_TRUE(window->DispatchProcessMessage(nullptr, PID_RENDERER, holes));
  // Hit tests go through the real window procedure, in screen coordinates offset from the window's
  // top left.
  auto hit = [&](int x, int y) {
    return win::SendMessage(window->hwnd(), win::WM_NCHITTEST, 0,
                            win::MAKELPARAM(rect.left + x, rect.top + y));
  };
  // With a 30-pixel caption, y 29 is still caption and y 30 is client. At y 10, x 15 falls in the
  // registered rectangle and answers client, while x 30 falls outside it and answers caption.
  EXPECT_EQ(hit(100, 29), win::HTCAPTION);
  EXPECT_EQ(hit(100, 30), win::HTCLIENT);
  EXPECT_EQ(hit(15, 10), win::HTCLIENT);
  EXPECT_EQ(hit(30, 10), win::HTCAPTION);
  win::DestroyWindow(window->hwnd());
}

TEST_F(UIWindowDisplayTest, FixedWindowAnswersItsCreationSizeAsLimits) {
  CefRefPtr<TestWindow> window = new TestWindow();
  ASSERT_TRUE(window->Create(win::RECT{0, 0, 371, 386}, "", nullptr, kStyle, kExStyle));
  win::MINMAXINFO info{};
  // A window not made resizable answers WM_GETMINMAXINFO with 0 and pins both tracking limits to
  // its creation size, 371 by 386.
  EXPECT_EQ(win::SendMessage(window->hwnd(), win::WM_GETMINMAXINFO, 0,
                             reinterpret_cast<win::LPARAM>(&info)),
            0);
  EXPECT_EQ(info.ptMinTrackSize, (win::POINT{371, 386}));
  EXPECT_EQ(info.ptMaxTrackSize, (win::POINT{371, 386}));
  win::DestroyWindow(window->hwnd());
}

TEST_F(UIWindowDisplayTest, ReleasingBeforeTheWindowEndsEndsTheWindow) {
  CefRefPtr<TestWindow> window = new TestWindow();
  ASSERT_TRUE(window->Create(win::RECT{0, 0, 100, 100}, "", nullptr, kStyle, kExStyle));
  const win::HWND hwnd = window->hwnd();
  // Dropping the last reference while the window is alive destroys it; the stale handle then
  // answers a hit test with 0.
  window = nullptr;
  EXPECT_FALSE(win::IsWindow(hwnd));
  EXPECT_EQ(win::SendMessage(hwnd, win::WM_NCHITTEST, 0, win::MAKELPARAM(10, 10)), 0);
}

// A window that lets go of itself from its own WM_DESTROY is the usual way
// an owner learns its window has gone.
class SelfReleasingWindow : public CTamblinUIWindow {
 public:
  explicit SelfReleasingWindow(bool* gone) : gone_(gone) {}
  ~SelfReleasingWindow() override { *gone_ = true; }

 protected:
  // Drops the reference the test took, so the object is deleted from within its own WM_DESTROY
  // handling.
  void OnDestroyed() override { Release(); }

 private:
  bool* gone_;
};

TEST_F(UIWindowDisplayTest, ReleasingFromItsOwnDestroyIsSafe) {
  bool gone = false;
  auto* window = new SelfReleasingWindow(&gone);
  // A manual reference instead of a CefRefPtr, so the only reference left is the one OnDestroyed
  // releases; gone is already set when DestroyWindow returns.
  window->AddRef();
  ASSERT_TRUE(window->Create(win::RECT{0, 0, 100, 100}, "", nullptr, kStyle, kExStyle));
  const win::HWND hwnd = window->hwnd();
  win::DestroyWindow(hwnd);
  EXPECT_TRUE(gone);
  EXPECT_FALSE(win::IsWindow(hwnd));
}

}  // namespace
