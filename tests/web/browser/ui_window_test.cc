// The web-window base without a display: its message table and the
// answers of its message procedure that need no native window.
#include "web/browser/ui_window.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/window_messages.h"

namespace {

// Counts every hook the tests look at. stolen_ counts runs of a derived handler for the
// caption-hole message, which the tests expect never to run. closes_ counts tb.action.close, and
// created_ and destroyed_ count OnCreated and OnDestroyed.
class TestWindow : public CTamblinUIWindow {
 public:
  TestWindow() {
    // A derived window cannot take the base's caption-hole message.
    RegisterHandler(
        "tb.action.reg_title_widget_rc",
        [this](CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) { ++stolen_; });
    // The dispatch tests depend on this handler: a close message makes DispatchProcessMessage
    // return true and adds one to closes_.
    RegisterHandler("tb.action.close", [this](CefRefPtr<CefBrowser>, CefProcessId,
                                              CefRefPtr<CefProcessMessage>) { ++closes_; });
  }

  int stolen_ = 0;
  int closes_ = 0;
  int created_ = 0;
  int destroyed_ = 0;

 protected:
  void OnCreated() override { ++created_; }
  void OnDestroyed() override { ++destroyed_; }
};

// Builds a caption-hole message with one sub-list per rectangle, each holding x, y, width, height.
// An empty vector gives a message with no arguments.
CefRefPtr<CefProcessMessage> TitleRects(const std::vector<std::vector<int>>& rects) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action.reg_title_widget_rc");
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  for (size_t i = 0; i < rects.size(); ++i) {
    CefRefPtr<CefListValue> entry = CefListValue::Create();
    for (size_t j = 0; j < rects[i].size(); ++j) entry->SetInt(j, rects[i][j]);
    arguments->SetList(i, entry);
  }
  return message;
}

class UIWindowTest : public testing::Test {
 protected:
  // Each test gets a fresh window held by CefRefPtr, so the counters start at zero every time.
  CefRefPtr<TestWindow> window_ = new TestWindow();
};

TEST_F(UIWindowTest, EachTitleRectMessageReplacesTheHoles) {
  EXPECT_TRUE(window_->caption_holes().empty());
  EXPECT_TRUE(window_->DispatchProcessMessage(nullptr, PID_RENDERER,
                                              TitleRects({{10, 0, 20, 20}, {40, 2, 5, 5}})));
  // Width and height become right and bottom edges: {40, 2, 5, 5} gives right 40 + 5 = 45 and
  // bottom 2 + 5 = 7.
  EXPECT_EQ(window_->caption_holes(), (std::vector<win::RECT>{{10, 0, 30, 20}, {40, 2, 45, 7}}));
  EXPECT_TRUE(window_->DispatchProcessMessage(nullptr, PID_RENDERER, TitleRects({{1, 1, 1, 1}})));
  // The second message replaces the earlier two holes instead of adding to them, and the empty one
  // after it clears them all.
  EXPECT_EQ(window_->caption_holes(), (std::vector<win::RECT>{{1, 1, 2, 2}}));
  EXPECT_TRUE(window_->DispatchProcessMessage(nullptr, PID_RENDERER, TitleRects({})));
  EXPECT_TRUE(window_->caption_holes().empty());
  // stolen_ stays 0, which shows the base handled all three messages itself.
  EXPECT_EQ(window_->stolen_, 0);
}

TEST_F(UIWindowTest, DerivedHandlersDispatchAndUnknownNamesAreDropped) {
  EXPECT_TRUE(window_->DispatchProcessMessage(nullptr, PID_RENDERER,
                                              CefProcessMessage::Create("tb.action.close")));
  EXPECT_EQ(window_->closes_, 1);
  // A name with no registered handler returns false, and so does a null message on the next line.
  EXPECT_FALSE(window_->DispatchProcessMessage(
      nullptr, PID_RENDERER, CefProcessMessage::Create("ClientRenderer.FocusedNodeChanged")));
  EXPECT_FALSE(window_->DispatchProcessMessage(nullptr, PID_RENDERER, nullptr));
}

// The delegate the window gives its client reaches the window's own table
// and tells the window when its page's process ended.
TEST_F(UIWindowTest, TheMessageDelegateReachesTheWindow) {
  struct EndCounting : TestWindow {
    void OnPageProcessEnded() override { ++ended; }
    int ended = 0;
  };
  CefRefPtr<EndCounting> window = new EndCounting();
  // The delegate gets the raw window pointer, and the test's CefRefPtr keeps the window alive
  // while the delegate is used.
  CefRefPtr<CProcessMessageDelegate> delegate = new CProcessMessageDelegate(window.get());
  EXPECT_TRUE(delegate->OnProcessMessageReceived(nullptr, nullptr, PID_RENDERER,
                                                 CefProcessMessage::Create("tb.action.close")));
  EXPECT_EQ(window->closes_, 1);
  EXPECT_FALSE(delegate->OnProcessMessageReceived(nullptr, nullptr, PID_RENDERER,
                                                  CefProcessMessage::Create("tb.unknown")));
  // Forwarded to the window as OnPageProcessEnded.
  delegate->OnRenderProcessTerminated(nullptr, nullptr);
  EXPECT_EQ(window->ended, 1);
}

TEST(BrowserProviderTest, WithoutAClientThereIsNoBrowserToGiveOrClose) {
  // With a null client there is no browser, so GetBrowser gives an empty pointer.
  CTBOSRBrowserProvider provider(nullptr);
  EXPECT_EQ(nullptr, provider.GetBrowser().get());
  provider.CloseBrowser();  // nothing to close, and no crash
}

TEST_F(UIWindowTest, MessageAnswers) {
  struct Case {
    win::UINT message;
    win::WPARAM wparam;
    bool handled;
    win::LRESULT result;
  };
  // Only a double-click on the caption is handled, and it returns 0. The client-area double-click,
  // WM_CLOSE and an unknown message are all left unhandled and return 1.
  const Case cases[] = {
      {win::WM_NCLBUTTONDBLCLK, static_cast<win::WPARAM>(win::HTCAPTION), true, 0},
      {win::WM_NCLBUTTONDBLCLK, static_cast<win::WPARAM>(win::HTCLIENT), false, 1},
      {win::WM_CLOSE, 0, false, 1},
      {0x7FFF, 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // handled starts as the opposite of the expected value, so the check proves that
    // OnWindowMessage writes it.
    bool handled = !c.handled;
    EXPECT_EQ(window_->OnWindowMessage(c.message, c.wparam, 0, &handled), c.result);
    EXPECT_EQ(handled, c.handled);
  }
}

TEST_F(UIWindowTest, DestroyRunsOnDestroyedAndLeavesTheRestToTheDefault) {
  bool handled = true;
  // WM_DESTROY runs OnDestroyed but reports unhandled, so default processing still follows.
  EXPECT_EQ(window_->OnWindowMessage(win::WM_DESTROY, 0, 0, &handled), 1);
  EXPECT_FALSE(handled);
  EXPECT_EQ(window_->destroyed_, 1);
}

TEST_F(UIWindowTest, MinMaxInfoWithoutAnswerIsHandled) {
  bool handled = false;
  // lparam is 0, so there is no size structure to fill, yet the message is still reported handled
  // with result 0.
  EXPECT_EQ(window_->OnWindowMessage(win::WM_GETMINMAXINFO, 0, 0, &handled), 0);
  EXPECT_TRUE(handled);
}

// Without the window layer no native window can be made: Create says so and
// runs no OnCreated, and DoModal returns at once instead of waiting for a
// window that will never end.
TEST_F(UIWindowTest, CreateWithoutNativeWindowFails) {
  EXPECT_FALSE(window_->Create(win::RECT{0, 0, 370, 210}, "tbres://zip/alert.html", nullptr,
                               0x80030000u, 0x80000u));
  EXPECT_EQ(window_->created_, 0);
  EXPECT_EQ(window_->hwnd(), nullptr);
  EXPECT_EQ(window_->DoModal(win::RECT{0, 0, 370, 210}, "tbres://zip/alert.html", nullptr,
                             0x80030000u, 0x80000u),
            0);
  EXPECT_FALSE(window_->is_modal());
}

TEST_F(UIWindowTest, FixedWindowIsHeldAtItsCreationSize) {
  window_->Create(win::RECT{100, 100, 471, 486}, "tbres://zip/login.html", nullptr, 0x80030000u,
                  0x80000u);
  // The limits come from the rectangle given to Create: 471 - 100 = 371 wide and 486 - 100 = 386
  // high. Min and max are equal, so the window cannot be resized.
  EXPECT_EQ(window_->track_sizes().min_width, 371);
  EXPECT_EQ(window_->track_sizes().min_height, 386);
  EXPECT_EQ(window_->track_sizes().max_width, 371);
  EXPECT_EQ(window_->track_sizes().max_height, 386);
}

TEST_F(UIWindowTest, EndModalOutsideAModalLoopDoesNothing) {
  // With no modal loop running, the code 7 is dropped: the later DoModal still returns 0.
  window_->EndModal(7);
  EXPECT_EQ(window_->DoModal(win::RECT{0, 0, 10, 10}, "", nullptr, 0, 0), 0);
}

}  // namespace
