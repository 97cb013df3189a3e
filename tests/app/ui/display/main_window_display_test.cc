// The main window and its splash with native windows on a real X server:
// the start-up hand-shake in both orders, the end of the splash, and the
// hand-over from a second start. The pages are played by recording
// browsers given to each window's client, as the browser engine would give
// it its real one.
#include "app/ui/main_window.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "app/replay/replay_playback.h"
#include "app/settings/tamblin_hos_settings.h"
#include "app/ui/program_version.h"
#include "app/ui/splash_window.h"
#include "app/ui/tray_icon.h"
#include "foundation/single_instance.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/instance_socket.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/notification_icon.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_props.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_rect.h"
#include "tests/support/main_window_test_base.h"
#include "tests/support/scoped_env_var.h"
#include "tests/app/ui/page_test_support.h"
#include "web/browser/client_handler.h"
#include "tests/support/main_loop_wait.h"
#include "app/update/update_check.h"
// Last: it brings Xlib, whose macros (None, Bool, Status) would reach every
// header after it.
#include "tests/support/fake_xembed_tray.h"

namespace {

using app_ui_test::PageBrowser;
using testing_support::RunPending;

constexpr char kMainWindowLoaded[] = "tb.action.main_wnd_load_finished";
constexpr char kAppConfig[] = "tb.action.notify_app_config";
// What the window can do here, told before the configuration once the icon
// is in place.
constexpr char kWindowChoices[] = "tb.action.window_choices";

// Asks itself back, as a second start would, while it ends.
class TestMainWindow : public CDuzeVuDuzazMainWindow {
 public:
  bool ask_back_while_ending = false;
  bool visible_after_asking = false;

 protected:
  void OnDestroyed() override {
    if (ask_back_while_ending) {
      win::CopyDataRecord record;
      record.id = kActivateInstanceRecordId;
      win::SendMessage(hwnd(), win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&record));
      visible_after_asking = win::IsWindowVisible(hwnd());
    }
    CDuzeVuDuzazMainWindow::OnDestroyed();
  }
};

class MainWindowDisplayTest : public testing_support::MainWindowTestBase<TestMainWindow> {
 protected:
  // As the application object makes it: created, centred, kept hidden.
  void CreateMainWindow() {
    ASSERT_TRUE(CreateWindowAsTheProgramDoes());
    window_->CenterWindow(nullptr);
    window_->ShowWindow(win::SW_HIDE);
    ASSERT_TRUE(window_->splash());
    splash_ = window_->splash();
    ASSERT_TRUE(win::IsWindow(splash_->hwnd()));
    // The pages' browsers.
    window_->GetClientHandler()->OnAfterCreated(main_page_.get());
    splash_->GetClientHandler()->OnAfterCreated(splash_page_.get());
  }

  bool FromMainPage(const std::string& name) {
    return window_->DispatchProcessMessage(main_page_, PID_BROWSER,
                                           CefProcessMessage::Create(name));
  }
  bool FromSplashPage(const std::string& name) {
    return splash_->DispatchProcessMessage(splash_page_, PID_BROWSER,
                                           CefProcessMessage::Create(name));
  }
  bool MainVisible() const { return win::IsWindowVisible(window_->hwnd()); }
  // Whether GTK asked the window manager to keep the window above others.
  static bool KeptAbove(win::HWND hwnd) {
    GtkWindow* window = win::GetGtkWindow(hwnd);
    GdkWindow* surface = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
    if (surface == nullptr) return false;
    GdkAtom type = GDK_NONE;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    if (!gdk_property_get(surface, gdk_atom_intern_static_string("_NET_WM_STATE"),
                          gdk_atom_intern_static_string("ATOM"), 0, 64, FALSE, &type, &format,
                          &length, &data)) {
      return false;
    }
    bool above = false;
    const GdkAtom wanted = gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
    const GdkAtom* atoms = reinterpret_cast<const GdkAtom*>(data);
    for (size_t i = 0; i < length / sizeof(GdkAtom); ++i) above = above || atoms[i] == wanted;
    g_free(data);
    return above;
  }

  CefRefPtr<CSplashWindow> splash_;
  CefRefPtr<PageBrowser> main_page_ = new PageBrowser();
  CefRefPtr<PageBrowser> splash_page_ = new PageBrowser();
};

TEST_F(MainWindowDisplayTest, CreationOpensTheSettingsAndShowsTheSplashOverTheHiddenMainWindow) {
  CreateMainWindow();
  EXPECT_TRUE(window_->GetSettings());
  EXPECT_FALSE(testing_support::ReadFile(folders_.SettingsFile()).empty());
  EXPECT_EQ(window_->hwnd(), win::GetProp(window_->hwnd(), kInstancePropertyName));
  EXPECT_FALSE(MainVisible());
  EXPECT_TRUE(win::IsWindowVisible(splash_->hwnd()));
  EXPECT_EQ(window_->hwnd(), win::GetParent(splash_->hwnd()));
  EXPECT_EQ(CSplashWindow::kPageUrl, splash_->page_url());
  EXPECT_EQ((std::vector<std::string>{"tb.action.reg_title_widget_rc", "tb.action.splashbegin",
                                      "tb.action.splashend"}),
            splash_->message_table().Names());
  // The splash stays above whatever the user brings up meanwhile.
  EXPECT_TRUE(testing_support::PumpUntil([&] { return KeptAbove(splash_->hwnd()); }));
  EXPECT_FALSE(KeptAbove(window_->hwnd()));

  win::RECT main_rect;
  win::RECT splash_rect;
  ASSERT_TRUE(win::GetWindowRect(window_->hwnd(), &main_rect));
  ASSERT_TRUE(win::GetWindowRect(splash_->hwnd(), &splash_rect));
  EXPECT_EQ(CSplashWindow::kWidth, win::RectWidth(splash_rect));
  EXPECT_EQ(CSplashWindow::kHeight, win::RectHeight(splash_rect));
  EXPECT_NEAR((main_rect.left + main_rect.right) / 2, (splash_rect.left + splash_rect.right) / 2,
              1);
  EXPECT_NEAR((main_rect.top + main_rect.bottom) / 2, (splash_rect.top + splash_rect.bottom) / 2,
              1);
}

TEST_F(MainWindowDisplayTest, MainPageLoadedBeforeTheSplashAnnouncedItselfIsToldAgain) {
  CreateMainWindow();
  ASSERT_TRUE(FromMainPage("tb.action.page_load_finished"));
  // Not from inside the main page's message: on a later turn.
  EXPECT_TRUE(splash_page_->sent.empty());
  splash_page_->WaitForMessages(1);

  // The splash page had not registered yet and missed it; it announces
  // itself now and hears it again. The main window, shown meanwhile, goes
  // back behind the splash.
  window_->ShowWindow(win::SW_SHOW);
  ASSERT_TRUE(MainVisible());
  ASSERT_TRUE(FromSplashPage("tb.action.splashbegin"));
  EXPECT_FALSE(MainVisible());
  RunPending();
  ASSERT_EQ((std::vector<std::string>{kMainWindowLoaded, kMainWindowLoaded}),
            splash_page_->Names());
  EXPECT_EQ(0u, splash_page_->sent[1]->GetArgumentList()->GetSize());
  EXPECT_EQ(PID_RENDERER, splash_page_->targets[1]);

  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  EXPECT_TRUE(MainVisible());
  ASSERT_EQ((std::vector<std::string>{kWindowChoices, kAppConfig}), main_page_->Names());
  CefRefPtr<CefListValue> config = main_page_->sent[1]->GetArgumentList();
  EXPECT_EQ(window_->GetSettings()->GetContent(), config->GetString(0));
  EXPECT_EQ(ProgramVersionText(), config->GetString(1));
  // The splash closes itself once its message is through.
  const win::HWND splash_hwnd = splash_->hwnd();
  RunPending();
  EXPECT_FALSE(win::IsWindow(splash_hwnd));
  EXPECT_EQ(2u, splash_page_->sent.size());
}

TEST_F(MainWindowDisplayTest, SplashThatAnnouncedItselfFirstIsToldOnce) {
  CreateMainWindow();
  window_->ShowWindow(win::SW_SHOW);
  ASSERT_TRUE(MainVisible());
  ASSERT_TRUE(FromSplashPage("tb.action.splashbegin"));
  EXPECT_FALSE(MainVisible());
  RunPending();
  EXPECT_TRUE(splash_page_->sent.empty());
  ASSERT_TRUE(FromMainPage("tb.action.page_load_finished"));
  splash_page_->WaitForMessages(1);
  RunPending();
  EXPECT_EQ(std::vector<std::string>{kMainWindowLoaded}, splash_page_->Names());
  EXPECT_FALSE(MainVisible());

  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  EXPECT_TRUE(MainVisible());
  EXPECT_EQ((std::vector<std::string>{kWindowChoices, kAppConfig}), main_page_->Names());
}

TEST_F(MainWindowDisplayTest, TheSplashRefusesToCloseUntilItHasEnded) {
  CreateMainWindow();
  const win::HWND splash_hwnd = splash_->hwnd();
  win::SendMessage(splash_hwnd, win::WM_CLOSE, 0, 0);
  EXPECT_TRUE(win::IsWindow(splash_hwnd));
  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  // Its own close is still on its way; one from elsewhere now goes through.
  win::SendMessage(splash_hwnd, win::WM_CLOSE, 0, 0);
  EXPECT_FALSE(win::IsWindow(splash_hwnd));
  RunPending();
}

// A page that ends the splash twice: the page hears the configuration each
// time, and the second close finds the splash gone.
TEST_F(MainWindowDisplayTest, ASecondSplashEndTellsThePageAgainAndClosesNothingMore) {
  CreateMainWindow();
  const win::HWND splash_hwnd = splash_->hwnd();
  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  EXPECT_TRUE(MainVisible());
  EXPECT_EQ((std::vector<std::string>{kWindowChoices, kAppConfig, kAppConfig}),
            main_page_->Names());
  RunPending();
  EXPECT_FALSE(win::IsWindow(splash_hwnd));
  EXPECT_TRUE(MainVisible());

  // Once more after the splash has closed: nothing is left to close.
  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  RunPending();
  EXPECT_EQ(4u, main_page_->sent.size());
  EXPECT_TRUE(MainVisible());
}

TEST_F(MainWindowDisplayTest, SettingsThatKeepTheWindowHiddenStillTellThePage) {
  // Nothing here shows the icon: the window waits minimised, since hidden
  // nothing could bring it back.
  testing_support::ScopedEnvVar no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  CreateMainWindow();
  ASSERT_TRUE(window_->GetSettings()->SetShowWhenStart(false));
  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  EXPECT_TRUE(MainVisible());
  EXPECT_TRUE(win::IsIconic(window_->hwnd()));
  EXPECT_EQ((std::vector<std::string>{kWindowChoices, kAppConfig}), main_page_->Names());
}

// With a notification area of the older kind, which takes an icon a moment
// after it asks, the page hears that it may offer it before the window
// shows, and what it offers stays once the tray has taken the icon: no
// caption button moves under the pointer. A tray that goes is told.
TEST_F(MainWindowDisplayTest, AnXEmbedTrayIsOfferedBeforeTheWindowShowsAndStays) {
  testing_support::ScopedEnvVar no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  auto tray = std::make_unique<testing_support::FakeXEmbedTray>();
  ASSERT_TRUE(tray->owned()) << "another tray holds the test server's tray selection";
  // The tray offered in each notice the page heard.
  const auto offered = [&] {
    std::vector<bool> trays;
    for (const auto& message : main_page_->sent) {
      if (message->GetName() == kWindowChoices) {
        trays.push_back(message->GetArgumentList()->GetBool(0));
      }
    }
    return trays;
  };
  CreateMainWindow();
  ASSERT_TRUE(FromMainPage("tb.action.page_load_finished"));
  EXPECT_FALSE(MainVisible());
  EXPECT_EQ(std::vector<bool>{true}, offered()) << "the page was loaded without the tray";
  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  ASSERT_TRUE(MainVisible());
  ASSERT_NE(nullptr, window_->tray_icon());
  EXPECT_EQ(std::vector<bool>{true}, offered());

  // The tray docks the icon; the window's next look at the desktop (its
  // timer, run here at once) finds nothing to tell.
  ASSERT_TRUE(testing_support::PumpUntil([&] { return tray->docked() == 1; }))
      << "the icon never asked the tray";
  ASSERT_TRUE(testing_support::PumpUntil([&] {
    return window_->tray_icon()->icon()->host() == win::NotificationIcon::Host::kXEmbedTray;
  }));
  win::SendMessage(window_->hwnd(), win::WM_TIMER, CDuzeVuDuzazMainWindow::kWindowChoicesTimerId,
                   0);
  EXPECT_EQ(std::vector<bool>{true}, offered()) << "the page's caption changed after it showed";

  // The panel ends: the tray is no longer offered.
  tray.reset();
  ASSERT_TRUE(testing_support::PumpUntil([&] {
    return window_->tray_icon()->icon()->host() == win::NotificationIcon::Host::kNone;
  })) << "the icon still counts as shown with no tray";
  win::SendMessage(window_->hwnd(), win::WM_TIMER, CDuzeVuDuzazMainWindow::kWindowChoicesTimerId,
                   0);
  EXPECT_EQ((std::vector<bool>{true, false}), offered());
}

// Kept hidden at start with such a tray, the window waits in it, although
// the tray has not taken the icon yet when the splash ends.
TEST_F(MainWindowDisplayTest, AStartKeptHiddenWaitsInAnXEmbedTray) {
  testing_support::ScopedEnvVar no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  testing_support::FakeXEmbedTray tray;
  ASSERT_TRUE(tray.owned()) << "another tray holds the test server's tray selection";
  CreateMainWindow();
  ASSERT_TRUE(window_->GetSettings()->SetShowWhenStart(false));
  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  EXPECT_FALSE(MainVisible());
  EXPECT_FALSE(win::IsIconic(window_->hwnd()));
  EXPECT_TRUE(testing_support::PumpUntil([&] { return tray.docked() == 1; }));
}

TEST_F(MainWindowDisplayTest, ASplashThatCannotEndItselfEndsAtOnceAndOnlyOnce) {
  CreateMainWindow();
  const win::HWND splash_hwnd = splash_->hwnd();
  splash_->EndWithoutPage();
  EXPECT_TRUE(splash_->ended());
  EXPECT_TRUE(MainVisible());
  EXPECT_EQ((std::vector<std::string>{kWindowChoices, kAppConfig}), main_page_->Names());
  RunPending();
  EXPECT_FALSE(win::IsWindow(splash_hwnd));

  // Hidden again by the user: a late second report shows nothing.
  window_->ShowWindow(win::SW_HIDE);
  splash_->EndWithoutPage();
  EXPECT_FALSE(MainVisible());
  EXPECT_EQ(2u, main_page_->sent.size());
}

TEST_F(MainWindowDisplayTest, TheEndOfTheSplashPagesProcessEndsTheSplashOnALaterTurn) {
  CreateMainWindow();
  splash_->GetClientHandler()->OnRenderProcessTerminated(splash_page_.get(), TS_PROCESS_CRASHED);
  EXPECT_FALSE(splash_->ended());
  RunPending();
  EXPECT_TRUE(splash_->ended());
  EXPECT_TRUE(MainVisible());
  EXPECT_EQ((std::vector<std::string>{kWindowChoices, kAppConfig}), main_page_->Names());
}

TEST_F(MainWindowDisplayTest, ASecondStartBringsTheWindowBack) {
  CreateMainWindow();
  ASSERT_TRUE(FromSplashPage("tb.action.splashend"));
  ASSERT_TRUE(FromMainPage("tb.action.min"));
  EXPECT_TRUE(win::IsIconic(window_->hwnd()));

  // The second start waits for the answer; this thread has to serve it.
  const int handed_over =
      testing_support::CallWhileLoopRuns(nullptr, [] { return ActivateRunningInstance(); }) ? 1 : 0;
  EXPECT_EQ(1, handed_over);
  EXPECT_TRUE(MainVisible());
  EXPECT_FALSE(win::IsIconic(window_->hwnd()));

  window_->ShowWindow(win::SW_HIDE);
  win::CopyDataRecord record;
  record.id = kActivateInstanceRecordId;
  win::SendMessage(window_->hwnd(), win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&record));
  EXPECT_TRUE(MainVisible());
}

TEST_F(MainWindowDisplayTest, OtherRecordsAndAnExitingWindowAreNotBroughtBack) {
  CreateMainWindow();
  win::CopyDataRecord other;
  other.id = kActivateInstanceRecordId + 1;
  win::SendMessage(window_->hwnd(), win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&other));
  win::SendMessage(window_->hwnd(), win::WM_COPYDATA, 0, 0);
  EXPECT_FALSE(MainVisible());

  window_->ShowWindow(win::SW_SHOW);
  window_->ask_back_while_ending = true;
  const win::HWND hwnd = window_->hwnd();
  ASSERT_TRUE(FromMainPage("tb.action.exit"));
  EXPECT_TRUE(window_->exiting());
  EXPECT_FALSE(window_->visible_after_asking);
  EXPECT_FALSE(win::IsWindow(hwnd));
  // The window let go of its settings and of its published name.
  EXPECT_FALSE(window_->GetSettings());
  EXPECT_FALSE(ActivateRunningInstance());
}

}  // namespace

namespace {

TEST_F(MainWindowDisplayTest, AnUpdateOfferReachesThePageAndIsFreed) {
  CreateMainWindow();
  // Posted as the check posts it, from another thread.
  std::thread check([this] {
    EXPECT_TRUE(win::PostMessage(
        window_->hwnd(), CDuzeVuDuzazMainWindow::kUpdateOfferMessage,
        reinterpret_cast<win::WPARAM>(new std::string("修复若干问题")),
        reinterpret_cast<win::LPARAM>(new UpdateFileList{{"TamblinClient", "0123"}})));
  });
  check.join();
  testing_support::PumpUntil([&] { return !main_page_->sent.empty(); });
  ASSERT_EQ(std::vector<std::string>{"tb.action.show_update_wnd"}, main_page_->Names());
  EXPECT_EQ("修复若干问题", main_page_->sent[0]->GetArgumentList()->GetString(0));
}

// The page as the real browser serves it: what reaches it from another
// thread arrives from the UI loop, in the order it was sent.
class UiLoopFrame : public app_ui_test::RecordingFrame {
 public:
  void ExecuteJavaScript(const std::string& code, const std::string& url, int line) override {
    CefRefPtr<UiLoopFrame> self(this);
    CefPostTask(TID_UI, NewCefRunnableFunction([self, code, url, line] {
                  self->RecordingFrame::ExecuteJavaScript(code, url, line);
                }));
  }
};

class UiLoopPage : public PageBrowser {
 public:
  UiLoopPage() { frame = new UiLoopFrame(); }
  bool SendProcessMessage(CefProcessId target, CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<UiLoopPage> self(this);
    CefRefPtr<CefProcessMessage> copy = message->Copy();
    CefPostTask(TID_UI, NewCefRunnableFunction([self, target, copy] {
                  self->PageBrowser::SendProcessMessage(target, copy);
                }));
    return true;
  }
};

// No game anywhere (an empty game folder setting, an empty Wine prefix):
// the page hears the game start, is told there is no game, and its
// settings view opens after the alert.
TEST_F(MainWindowDisplayTest, AGameStartWithoutTheGameAlertsAndThenOpensTheSettings) {
  main_page_ = new UiLoopPage();
  CreateMainWindow();
  ASSERT_TRUE(window_->GetSettings()->SetGamePath(""));
  testing_support::RunPending();
  main_page_->sent.clear();
  CefRefPtr<app_ui_test::RecordingFrame> frame = main_page_->frame;
  frame->scripts.clear();

  ASSERT_TRUE(FromMainPage("tb.action.play_game"));
  std::vector<std::string> heard;
  ASSERT_TRUE(testing_support::PumpUntil([&] {
    heard.clear();
    for (const auto& message : main_page_->sent) {
      const std::string name = message->GetName();
      if (name == "tb.action.play_game" || name == "tb.action.showOptions") heard.push_back(name);
    }
    return heard.size() >= 3;
  }));
  EXPECT_EQ(std::vector<std::string>{kNoGameAlertScript}, frame->scripts);
  EXPECT_EQ((std::vector<std::string>{"tb.action.play_game", "tb.action.showOptions",
                                      "tb.action.play_game"}),
            heard);
  // The start is announced at once; what the poll after it says depends on
  // whether any process of the game's name runs on this machine.
  for (const auto& message : main_page_->sent) {
    if (message->GetName() != "tb.action.play_game") continue;
    EXPECT_TRUE(message->GetArgumentList()->GetBool(0));
    break;
  }
}

}  // namespace
