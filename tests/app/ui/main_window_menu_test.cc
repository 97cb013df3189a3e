// The drop-down menu's place from the page's button rectangle, without a
// display: the page's numbers are read with checked arithmetic (the
// sanitizer build traps any overflow) and the place stays in the window.

#include <gtest/gtest.h>

#include "app/ui/main_window.h"
#include "platform/cef/browser/cef_task.h"
#include "tests/app/ui/page_rectangles.h"
#include "tests/app/ui/page_test_support.h"
#include "tests/support/main_loop_wait.h"
#include "web/browser/caption_holes.h"

namespace {

TEST(MainWindowMenuTest, ExtremeButtonRectanglesNeitherOverflowNorLeaveTheWindow) {
  CefRefPtr<CDuzeVuDuzazMainWindow> window = new CDuzeVuDuzazMainWindow();
  CefRefPtr<app_ui_test::PageBrowser> page = new app_ui_test::PageBrowser();
  for (const app_ui_test::PageRectangleCase& c : app_ui_test::ExtremePageRectangles()) {
    SCOPED_TRACE(testing::PrintToString(c.rect));
    CefRefPtr<CefListValue> rect = app_ui_test::PageRectangleList(c);
    // The page's message itself, as the window reads it (no native window
    // here: nothing opens).
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action.mainwnd_dropmenu");
    message->GetArgumentList()->SetList(0, rect);
    EXPECT_TRUE(window->DispatchProcessMessage(page, PID_BROWSER, message));

    const std::optional<win::RECT> button = RectFromPageList(*rect);
    ASSERT_EQ(c.read, button.has_value());
    if (!button) continue;
    const win::POINT at = CDuzeVuDuzazMainWindow::DropMenuPoint(*button);
    EXPECT_EQ(c.at.x, at.x);
    EXPECT_EQ(c.at.y, at.y);
  }
  window = nullptr;
  testing_support::RunPending();
  cef_internal::ShutdownTaskRunners();
}

}  // namespace
