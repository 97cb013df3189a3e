// The drop-down menu's place from the page's button rectangle, without a
// display: the page's numbers are read with checked arithmetic (the
// sanitizer build traps any overflow) and the place stays in the window.
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/main_window.h"
#include "platform/cef/browser/cef_task.h"
#include "tests/app/ui/page_test_support.h"
#include "tests/support/main_loop_wait.h"
#include "web/browser/caption_holes.h"

namespace {

TEST(MainWindowMenuTest, ExtremeButtonRectanglesNeitherOverflowNorLeaveTheWindow) {
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr int kWidth = CDuzeVuDuzazMainWindow::kWidth;
  constexpr int kHeight = CDuzeVuDuzazMainWindow::kHeight;
  struct Case {
    std::vector<double> rect;
    bool as_doubles;
    bool read;      // a rectangle at all
    win::POINT at;  // where the menu opens, when read
  };
  const Case cases[] = {
      {{10, 20, 80, 30}, false, true, {10, 50}},
      {{0, kMax, 0, 1}, false, false, {}},
      {{kMax, kMax, kMax, kMax}, false, false, {}},
      {{kMin, kMin, 0, -1}, false, false, {}},
      {{kMax, 0, 1, 0}, false, false, {}},
      {{0, kMax, 0, 0}, false, true, {0, kHeight}},
      {{kMin, kMin, 0, 0}, false, true, {0, 0}},
      {{kMax, kMax, 0, 0}, false, true, {kWidth, kHeight}},
      {{-40, 100000, 5, 5}, false, true, {0, kHeight}},
      {{10.9, 20.5, 3, 4.9}, true, true, {10, 24}},
      {{1e300, 0, 0, 0}, true, false, {}},
      {{std::numeric_limits<double>::quiet_NaN(), 0, 0, 0}, true, false, {}},
      {{0, 0, 1}, false, false, {}},
  };
  CefRefPtr<CDuzeVuDuzazMainWindow> window = new CDuzeVuDuzazMainWindow();
  CefRefPtr<app_ui_test::PageBrowser> page = new app_ui_test::PageBrowser();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rect));
    CefRefPtr<CefListValue> rect = CefListValue::Create();
    for (size_t i = 0; i < c.rect.size(); ++i) {
      if (c.as_doubles) {
        rect->SetDouble(i, c.rect[i]);
      } else {
        rect->SetInt(i, static_cast<int>(c.rect[i]));
      }
    }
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
