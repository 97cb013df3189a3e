// The road of a page's dialog on a real X server: posted to a web window,
// run modally over it, ended by the page's answer, and answered to the page.
// The dialog's own page is not loaded here; its messages are dispatched to
// the dialog window directly.
#include <functional>
#include <string>
#include <utility>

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
#include "tests/platform/cef/fake_browser.h"
#include "tests/web/fake_js_dialog_callback.h"
#include "web/alert_window.h"
#include "web/js_dialog_post.h"
#include "web/js_dialog_window.h"
#include "web/ui_window.h"

namespace {

constexpr win::DWORD kStyle = win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX;
constexpr win::DWORD kExStyle = win::WS_EX_LAYERED;
constexpr char kNotDesignedYet[] = "暂未实现，如有需要请先设计";

using testing_support::Later;

// A web window that shows the test each dialog posted to it, just before
// the base window runs it.
class OwnerWindow : public CTamblinUIWindow {
 public:
  std::function<void(CJSDialogWindow*)> on_dialog;

  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override {
    if ((message == kShowAlertDialogMessage || message == kShowConfirmDialogMessage ||
         message == kShowPromptDialogMessage) &&
        wparam != 0 && on_dialog) {
      on_dialog(reinterpret_cast<CJSDialogWindow*>(wparam));
    }
    return CTamblinUIWindow::OnWindowMessage(message, wparam, lparam, handled);
  }
};

class JSDialogDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing_support::StartTestWindowing()) << "no X display";
    owner_ = new OwnerWindow();
    ASSERT_TRUE(owner_->Create(win::RECT{100, 100, 700, 500}, "", nullptr, kStyle, kExStyle));
    win::ShowWindow(owner_->hwnd(), win::SW_SHOW);
  }

  void TearDown() override {
    if (owner_ && win::IsWindow(owner_->hwnd())) win::DestroyWindow(owner_->hwnd());
    owner_ = nullptr;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Runs the loop until `done` holds. A road that never gets there fails
  // after a generous wait instead of hanging: the owner is ended, and with
  // it any dialog still running over it.
  void RunUntil(const std::function<bool()>& done) {
    struct Watch {
      bool gave_up = false;
      win::HWND owner = nullptr;
    } watch;
    watch.owner = owner_->hwnd();
    const guint watchdog = g_timeout_add_seconds(
        10,
        [](gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          w->gave_up = true;
          if (win::IsWindow(w->owner)) win::DestroyWindow(w->owner);
          return G_SOURCE_REMOVE;
        },
        &watch);
    while (!done() && !watch.gave_up) g_main_context_iteration(nullptr, TRUE);
    if (!watch.gave_up) g_source_remove(watchdog);
    EXPECT_FALSE(watch.gave_up) << "the dialog's road never ended";
  }

  // Where a 370 x 210 dialog goes over the owner (600 x 400).
  win::RECT CentredOverOwner() const {
    win::RECT owner;
    EXPECT_TRUE(win::GetWindowRect(owner_->hwnd(), &owner));
    return win::RECT{owner.left + 115, owner.top + 95, owner.left + 485, owner.top + 305};
  }

  CefRefPtr<OwnerWindow> owner_;
};

// The page's answer, dispatched to the dialog window inside its modal run,
// ends the run and reaches the page once the dialog has gone.
TEST_F(JSDialogDisplayTest, APostedDialogRunsModallyOverItsWindowUntilThePageAnswers) {
  struct Case {
    cef_jsdialog_type_t type;
    const char* page_message;
    const char* page_url;
    int continues;
    bool success;
    const char* user_input;  // checked when success
  };
  const Case cases[] = {
      {JSDIALOGTYPE_CONFIRM, "tb.action.yes", "tbres:///zip/confirm.html", 1, true, ""},
      {JSDIALOGTYPE_CONFIRM, "tb.action.exit", "tbres:///zip/confirm.html", 1, false, nullptr},
      {JSDIALOGTYPE_PROMPT, "tb.action.yes", "tbres:///zip/prompt.html", 1, true, kNotDesignedYet},
      {JSDIALOGTYPE_PROMPT, "tb.action.exit", "tbres:///zip/prompt.html", 1, false, nullptr},
      {JSDIALOGTYPE_ALERT, "tb.action.exit", "tbres:///zip/alert.html", 0, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.page_message);
    JSDialogAnswer answer;
    bool owner_enabled_inside = true;
    bool modal_inside = false;
    bool owned_inside = false;
    std::string url_inside;
    win::RECT rect_inside;
    bool delivered = false;
    owner_->on_dialog = [&](CJSDialogWindow* dialog) {
      delivered = true;
      Later([&, dialog] {
        owner_enabled_inside = win::IsWindowEnabled(owner_->hwnd());
        modal_inside = dialog->is_modal();
        owned_inside = win::GetParent(dialog->hwnd()) == owner_->hwnd();
        url_inside = dialog->page_url();
        win::GetWindowRect(dialog->hwnd(), &rect_inside);
        EXPECT_TRUE(dialog->DispatchProcessMessage(new FakeBrowser(1), PID_RENDERER,
                                                   CefProcessMessage::Create(c.page_message)));
      });
    };
    ASSERT_TRUE(
        PostJSDialog(owner_->hwnd(), c.type, u"删除这个录像？", new FakeJSDialogCallback(&answer)));
    // Nothing runs before the message is delivered.
    EXPECT_FALSE(delivered);
    RunUntil([&] { return answer.released; });

    EXPECT_FALSE(owner_enabled_inside);
    EXPECT_TRUE(modal_inside);
    EXPECT_TRUE(owned_inside);
    EXPECT_EQ(url_inside, c.page_url);
    // Centred over the owner at its fixed size.
    EXPECT_EQ(rect_inside, CentredOverOwner());
    EXPECT_TRUE(win::IsWindowEnabled(owner_->hwnd()));
    EXPECT_TRUE(win::IsWindow(owner_->hwnd()));
    EXPECT_EQ(answer.continues, c.continues);
    if (c.continues > 0) {
      EXPECT_EQ(answer.success, c.success);
    }
    if (c.success) {
      EXPECT_EQ(answer.user_input, c.user_input);
    }
  }
}

// The asking window ends before the message comes up: the dialog is never
// shown, and the page gets its answer as if cancelled.
TEST_F(JSDialogDisplayTest, ADialogPostedToAWindowThatEndsFirstAnswersThePage) {
  for (cef_jsdialog_type_t type : {JSDIALOGTYPE_ALERT, JSDIALOGTYPE_CONFIRM, JSDIALOGTYPE_PROMPT}) {
    SCOPED_TRACE(type);
    CefRefPtr<OwnerWindow> asking = new OwnerWindow();
    ASSERT_TRUE(asking->Create(win::RECT{0, 0, 300, 200}, "", nullptr, kStyle, kExStyle));
    bool shown = false;
    asking->on_dialog = [&](CJSDialogWindow*) { shown = true; };
    JSDialogAnswer answer;
    ASSERT_TRUE(PostJSDialog(asking->hwnd(), type, u"提示", new FakeJSDialogCallback(&answer)));
    EXPECT_FALSE(answer.released);
    win::DestroyWindow(asking->hwnd());
    EXPECT_TRUE(answer.released);
    EXPECT_FALSE(answer.success);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(shown);
  }
}

// Destroying the asking window while its dialog runs ends the dialog (an
// owned window ends first) and its run; the page is answered as cancelled.
TEST_F(JSDialogDisplayTest, TheAskingWindowEndingDuringTheRunEndsTheDialog) {
  JSDialogAnswer answer;
  owner_->on_dialog = [&](CJSDialogWindow*) { Later([&] { win::DestroyWindow(owner_->hwnd()); }); };
  ASSERT_TRUE(PostJSDialog(owner_->hwnd(), JSDIALOGTYPE_CONFIRM, u"退出？",
                           new FakeJSDialogCallback(&answer)));
  RunUntil([&] { return answer.released; });
  EXPECT_EQ(answer.continues, 1);
  EXPECT_FALSE(answer.success);
  EXPECT_FALSE(win::IsWindow(owner_->hwnd()));
}

// Outside a modal run the alert's "exit" leaves the window alone; the
// alert keeps its size and drags by its 35-pixel band.
TEST_F(JSDialogDisplayTest, ANonModalAlertKeepsItsSizeAndIgnoresExit) {
  JSDialogAnswer answer;
  CefRefPtr<CAlertWindow> alert = new CAlertWindow(u"提示", new FakeJSDialogCallback(&answer));
  ASSERT_TRUE(alert->Create(owner_->hwnd()));
  EXPECT_EQ(alert->page_url(), "tbres:///zip/alert.html");
  win::RECT rect;
  ASSERT_TRUE(win::GetWindowRect(alert->hwnd(), &rect));
  EXPECT_EQ(rect, CentredOverOwner());

  ASSERT_TRUE(win::MoveWindow(alert->hwnd(), 10, 20, 600, 400, false));
  ASSERT_TRUE(win::GetWindowRect(alert->hwnd(), &rect));
  EXPECT_EQ(win::RectWidth(rect), 370);
  EXPECT_EQ(win::RectHeight(rect), 210);

  auto hit = [&](int x, int y) {
    return win::SendMessage(alert->hwnd(), win::WM_NCHITTEST, 0,
                            win::MAKELPARAM(rect.left + x, rect.top + y));
  };
  EXPECT_EQ(hit(100, 34), win::HTCAPTION);
  EXPECT_EQ(hit(100, 35), win::HTCLIENT);

  EXPECT_TRUE(alert->DispatchProcessMessage(nullptr, PID_RENDERER,
                                            CefProcessMessage::Create("tb.action.exit")));
  EXPECT_TRUE(win::IsWindow(alert->hwnd()));
  win::DestroyWindow(alert->hwnd());
  alert = nullptr;
  EXPECT_TRUE(answer.released);
  EXPECT_EQ(answer.continues, 0);
}

}  // namespace
