// The update question and the about window, driven as their page would
// drive them.
#include "app/ui/update_and_about_windows.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/ui/window.h"
#include "platform/win/window_styles.h"
#include "tests/app/ui/page_test_support.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/test_windowing.h"
#include "web/browser/client_handler.h"

namespace {

using app_ui_test::PageBrowser;

// The same rectangle, styles and empty title are used for every window these tests create or run
// modally.
constexpr win::RECT kRect{0, 0, 400, 240};

// A reference-counted object with nothing else in it, passed to each window as its owner.
class Owner : public CefBase {
  IMPLEMENT_REFCOUNTING(Owner);
};

class UpdateAndAboutWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing_support::StartTestWindowing()) << "no X display"; }
  void TearDown() override {
    // Pending tasks run before the task runners shut down, so nothing a test posted is left
    // queued.
    testing_support::RunPending();
    cef_internal::ShutdownTaskRunners();
  }

  // Sends a message carrying only `name`, as the page would, with no browser attached.
  static void FromPage(CefRefPtr<CTamblinUIWindow> window, const std::string& name) {
    window->DispatchProcessMessage(nullptr, PID_BROWSER, CefProcessMessage::Create(name));
  }
  // Runs the window modally; the page answers `name` once it runs.
  static int32_t RunModally(CefRefPtr<CTamblinUIWindow> window, const std::string& name) {
    // The message is posted to the UI thread rather than sent at once, so it reaches the window
    // only after DoModal has started its loop; a window not yet modal leaves an answer unhandled,
    // as the second test shows.
    CefPostTask(TID_UI, NewCefRunnableFunction(&FromPage, window, name));
    return window->DoModal(kRect, "", nullptr, win::WS_POPUP, win::WS_EX_LAYERED);
  }

  CefRefPtr<Owner> owner_ = new Owner();
};

TEST_F(UpdateAndAboutWindowsTest, TheQuestionAnswersYesOrNoWhenAskedModally) {
  const std::pair<const char*, int32_t> cases[] = {
      {"tb.action.yes", CUpdateWindow::kResultYes},
      {"tb.action.exit", CUpdateWindow::kResultNo},
  };
  for (const auto& [name, result] : cases) {
    // Each case builds a fresh window, because the answer destroys it.
    CefRefPtr<CUpdateWindow> window = new CUpdateWindow(owner_, "新版本", {{"a", "b"}});
    EXPECT_EQ(result, RunModally(window, name)) << name;
    EXPECT_FALSE(win::IsWindow(window->hwnd())) << name;
  }
}

TEST_F(UpdateAndAboutWindowsTest, AnAnswerToAQuestionNotAskedModallyLeavesItOpen) {
  CefRefPtr<CUpdateWindow> window = new CUpdateWindow(owner_, "新版本", {});
  ASSERT_TRUE(window->Create(kRect, "", nullptr, win::WS_POPUP, win::WS_EX_LAYERED));
  // A window made with Create instead of DoModal stays open on either answer, so the test destroys
  // it itself.
  FromPage(window, "tb.action.yes");
  FromPage(window, "tb.action.exit");
  EXPECT_TRUE(win::IsWindow(window->hwnd()));
  win::DestroyWindow(window->hwnd());
}

TEST_F(UpdateAndAboutWindowsTest, ThePageGetsTheUpdateText) {
  CefRefPtr<CUpdateWindow> window = new CUpdateWindow(owner_, "修复若干问题", {});
  ASSERT_TRUE(window->Create(kRect, "", nullptr, win::WS_POPUP, win::WS_EX_LAYERED));
  CefRefPtr<PageBrowser> page = new PageBrowser();
  // Giving the handler the recording browser makes the window's replies land in `page->sent`.
  window->GetClientHandler()->OnAfterCreated(page.get());
  FromPage(window, "tb.action.get_update_text");
  // The reply keeps the request's name; its first argument is the constructor's text.
  ASSERT_EQ(std::vector<std::string>{"tb.action.get_update_text"}, page->Names());
  EXPECT_EQ("修复若干问题", page->sent[0]->GetArgumentList()->GetString(0));
  win::DestroyWindow(window->hwnd());
}

TEST_F(UpdateAndAboutWindowsTest, TheAboutWindowClosesEitherWay) {
  CefRefPtr<CAboutWindow> modal = new CAboutWindow(owner_);
  // Exit ends the modal about window with 0, and it also closes the window made with Create.
  EXPECT_EQ(0, RunModally(modal, "tb.action.exit"));

  CefRefPtr<CAboutWindow> plain = new CAboutWindow(owner_);
  ASSERT_TRUE(plain->Create(kRect, "", nullptr, win::WS_POPUP, win::WS_EX_LAYERED));
  FromPage(plain, "tb.action.exit");
  EXPECT_FALSE(win::IsWindow(plain->hwnd()));
}

}  // namespace
