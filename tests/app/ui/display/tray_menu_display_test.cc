// The notification-area icon, the two menus and the main window's commands
// with native windows on a real X server, and the icon as a
// StatusNotifierItem on a private session bus with a fake watcher. The
// pages are played by recording browsers.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/menu_windows.h"
#include "app/ui/tray_icon.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/notification_icon.h"
#include "platform/win/ui/screen_info.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/window_timers.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_styles.h"
#include "tests/app/ui/page_rectangles.h"
#include "tests/app/ui/page_test_support.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/main_window_test_base.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using app_ui_test::PageBrowser;
using testing_support::PumpUntil;
using testing_support::RunPending;

constexpr char kTrayText[] = "风暴坦布";

CefRefPtr<CefProcessMessage> Message(const std::string& name) {
  return CefProcessMessage::Create(name);
}

class TrayMenuDisplayTest : public testing_support::MainWindowTestBase<> {
 protected:
  // Made as the program makes it, and through the splash's end, which
  // adds the icon.
  void StartMainWindow() {
    ASSERT_TRUE(CreateWindowAsTheProgramDoes());
    window_->GetClientHandler()->OnAfterCreated(page_.get());
    ASSERT_TRUE(window_->splash());
    window_->splash()->EndWithoutPage();
    RunPending();
    ASSERT_NE(nullptr, window_->tray_icon());
    page_->sent.clear();
  }
  win::HWND main() const { return window_->hwnd(); }
  void TrayNotify(win::UINT pointer_message) {
    win::SendMessage(main(), CTrayIcon::kCallbackMessage, CTrayIcon::kIconId, pointer_message);
  }
  void MenuCommand(uint32_t command, uint32_t high) {
    win::SendMessage(main(), kMenuCommandMessage, win::MAKEWPARAM(command, high), 0);
  }

  testing_support::ScopedEnvVar no_bus_{"DBUS_SESSION_BUS_ADDRESS", nullptr};
  CefRefPtr<PageBrowser> page_ = new PageBrowser();
};

TEST_F(TrayMenuDisplayTest, TheSplashEndAddsOneIconWithTheProgramsTexts) {
  StartMainWindow();
  CTrayIcon* icon = window_->tray_icon();
  EXPECT_EQ(main(), icon->window());
  EXPECT_EQ(kTrayText, icon->tip());
  EXPECT_EQ(kTrayText, icon->balloon_title());
  EXPECT_TRUE(icon->icon()->added());
  // A second end of the splash makes no second icon.
  window_->OnSplashEnded();
  EXPECT_EQ(icon, window_->tray_icon());
}

TEST_F(TrayMenuDisplayTest, EachPointerMessageOfTheIconDoesItsOwnThing) {
  StartMainWindow();
  struct Case {
    win::UINT message;
    bool shows_hidden_window;
    bool opens_menu;
    bool starts_click_timer;
  };
  const Case cases[] = {
      {win::WM_MOUSEMOVE, false, false, false},     {win::WM_LBUTTONDOWN, false, false, true},
      {win::WM_LBUTTONUP, true, false, false},      {win::WM_LBUTTONDBLCLK, true, false, false},
      {win::WM_RBUTTONDOWN, false, false, false},   {win::WM_RBUTTONUP, false, true, false},
      {win::WM_RBUTTONDBLCLK, false, false, false}, {0x207, false, false, false},
  };
  for (const Case& c : cases) {
    win::ShowWindow(main(), win::SW_HIDE);
    CSysTrayMenuWindow* menu = window_->tray_icon()->menu();
    if (menu != nullptr && win::IsWindow(menu->hwnd())) win::DestroyWindow(menu->hwnd());
    win::KillTimer(main(), CTrayIcon::kClickTimerId);

    TrayNotify(c.message);
    menu = window_->tray_icon()->menu();
    EXPECT_EQ(c.shows_hidden_window, win::IsWindowVisible(main())) << std::hex << c.message;
    EXPECT_EQ(c.opens_menu, menu != nullptr && win::IsWindowVisible(menu->hwnd()))
        << std::hex << c.message;
    // Only a running timer can be killed.
    EXPECT_EQ(c.starts_click_timer, win::KillTimer(main(), CTrayIcon::kClickTimerId))
        << std::hex << c.message;
  }
}

TEST_F(TrayMenuDisplayTest, ALeftClickBringsTheWindowBackFromHiddenMinimisedOrBehind) {
  StartMainWindow();
  struct Case {
    const char* what;
    int command;
  };
  const Case cases[] = {
      {"hidden", win::SW_HIDE}, {"minimised", win::SW_MINIMIZE}, {"shown", win::SW_SHOW}};
  for (const Case& c : cases) {
    win::ShowWindow(main(), win::SW_SHOW);
    win::ShowWindow(main(), c.command);
    TrayNotify(win::WM_LBUTTONDOWN);
    TrayNotify(win::WM_LBUTTONUP);
    EXPECT_TRUE(win::IsWindowVisible(main())) << c.what;
    EXPECT_FALSE(win::IsIconic(main())) << c.what;
  }
}

TEST_F(TrayMenuDisplayTest, TheMainWindowEndsTheClickTimerAtItsFirstFiring) {
  StartMainWindow();
  const size_t before = win::ActiveTimerCountForTesting();
  TrayNotify(win::WM_LBUTTONDOWN);
  ASSERT_EQ(before + 1, win::ActiveTimerCountForTesting()) << "the press sets the click timer";
  // Only the window's own kill takes the timer away: left running, it
  // would fire again every double-click time.
  ASSERT_TRUE(PumpUntil([&] { return win::ActiveTimerCountForTesting() == before; }));
  EXPECT_FALSE(win::KillTimer(main(), CTrayIcon::kClickTimerId));
}

TEST_F(TrayMenuDisplayTest, OnlySeveralImagesTakeTurnsOnTheAnimationTimer) {
  StartMainWindow();
  CTrayIcon* icon = window_->tray_icon();
  auto image = [] { return gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16); };

  icon->SetIcons({image()}, true, kTrayText, "", kTrayText);
  EXPECT_EQ(0u, icon->animation_timer_id());
  EXPECT_EQ(0, icon->current_index());

  icon->SetIcons({image(), image(), image()}, true, kTrayText, "", kTrayText);
  EXPECT_EQ(CTrayIcon::kAnimationTimerId, icon->animation_timer_id());
  std::vector<int> frames{icon->current_index()};
  for (int i = 0; i < 3; ++i) {
    win::SendMessage(main(), win::WM_TIMER, CTrayIcon::kAnimationTimerId, 0);
    frames.push_back(icon->current_index());
  }
  EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), frames);

  icon->ClearIcons();
  EXPECT_EQ(-1, icon->current_index());
  EXPECT_FALSE(win::KillTimer(main(), CTrayIcon::kAnimationTimerId));
}

TEST_F(TrayMenuDisplayTest, WithoutANotificationAreaHidingToItMinimisesInstead) {
  // No session bus and no XEmbed tray on the test's X server: a hidden
  // window could never be reached again.
  StartMainWindow();
  ASSERT_FALSE(window_->tray_icon()->Reachable());
  win::ShowWindow(main(), win::SW_SHOW);
  ASSERT_TRUE(
      window_->DispatchProcessMessage(page_, PID_BROWSER, Message("tb.action.min_to_tray")));
  EXPECT_TRUE(win::IsWindowVisible(main()));
  EXPECT_TRUE(win::IsIconic(main()));
}

// A start that is not to show the window, on a desktop where nothing
// shows the icon (no session bus, no XEmbed tray): hidden, the window could
// never be reached, so it is shown minimised.
TEST_F(TrayMenuDisplayTest, AHiddenStartWithoutANotificationAreaShowsTheWindowMinimised) {
  ASSERT_EQ(0, mkdir((folders_.program() + "/config").c_str(), 0700));
  testing_support::WriteFile(folders_.SettingsFile(),
                             "{\"show_when_start\":false,\"check_update_when_start\":false}");
  StartMainWindow();
  ASSERT_FALSE(window_->tray_icon()->Reachable());
  EXPECT_TRUE(win::IsWindowVisible(main()));
  EXPECT_TRUE(win::IsIconic(main()));
}

// The menu entries whose answer shows in the main page bring the window
// back first, from hidden or minimised, then act.
TEST_F(TrayMenuDisplayTest, MenuEntriesThatNeedThePageBringTheWindowBackFirst) {
  StartMainWindow();
  struct Case {
    uint32_t command;
    const char* notice;  // what the page then hears, if anything
  } cases[] = {{6, "tb.action.showOptions"}, {5, "tb.action.visit_bbs"}, {8, nullptr}};
  for (const Case& c : cases) {
    for (int away : {win::SW_HIDE, win::SW_MINIMIZE}) {
      SCOPED_TRACE(testing::Message() << "command " << c.command << ", show command " << away);
      win::ShowWindow(main(), win::SW_SHOW);
      win::ShowWindow(main(), away);
      page_->sent.clear();
      MenuCommand(c.command, 0);
      EXPECT_TRUE(win::IsWindowVisible(main()));
      EXPECT_FALSE(win::IsIconic(main()));
      if (c.notice != nullptr) {
        page_->WaitForMessages(1);
        EXPECT_EQ(std::vector<std::string>{c.notice}, page_->Names());
      }
    }
  }

  // The game start finds no game: its notice and the options it opens
  // bring the window along.
  win::ShowWindow(main(), win::SW_HIDE);
  page_->sent.clear();
  MenuCommand(4, 0);
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<std::string> names = page_->Names();
    return std::find(names.begin(), names.end(), "tb.action.showOptions") != names.end();
  })) << testing::PrintToString(page_->Names());
  EXPECT_TRUE(win::IsWindowVisible(main()));
  EXPECT_FALSE(win::IsIconic(main()));
}

TEST_F(TrayMenuDisplayTest, MenuCommandsReachThePageOrTheWindow) {
  StartMainWindow();
  win::ShowWindow(main(), win::SW_SHOW);

  MenuCommand(10, 0);
  EXPECT_EQ(std::vector<std::string>{"tb.action.menuQuit"}, page_->Names());
  EXPECT_TRUE(win::IsWindow(main()));

  page_->sent.clear();
  MenuCommand(6, 0);
  MenuCommand(5, 0);
  MenuCommand(11, 0);
  page_->WaitForMessages(2);
  RunPending();
  EXPECT_EQ((std::vector<std::string>{"tb.action.showOptions", "tb.action.visit_bbs"}),
            page_->Names());

  // Command 3 turns visibility over; the window comes back in front.
  MenuCommand(3, 0);
  EXPECT_TRUE(win::IsIconic(main()) || !win::IsWindowVisible(main()));
  MenuCommand(3, 0);
  EXPECT_TRUE(win::IsWindowVisible(main()));

  MenuCommand(10, 1);
  EXPECT_FALSE(win::IsWindow(main()));
  EXPECT_FALSE(window_->tray_icon()->icon()->added());
}

TEST_F(TrayMenuDisplayTest, TheDropDownMenuOpensUnderThePagesButtonAndIsMadeAgainAfterClosing) {
  StartMainWindow();
  win::ShowWindow(main(), win::SW_SHOW);

  ASSERT_TRUE(
      window_->DispatchProcessMessage(page_, PID_BROWSER, Message("tb.action.mainwnd_dropmenu")));
  RunPending();
  EXPECT_EQ(nullptr, window_->drop_menu());

  auto open = [&] {
    CefRefPtr<CefProcessMessage> message = Message("tb.action.mainwnd_dropmenu");
    CefRefPtr<CefListValue> rect = CefListValue::Create();
    rect->SetInt(0, 10);
    rect->SetInt(1, 20);
    rect->SetInt(2, 80);
    rect->SetInt(3, 30);
    message->GetArgumentList()->SetList(0, rect);
    ASSERT_TRUE(window_->DispatchProcessMessage(page_, PID_BROWSER, message));
    PumpUntil([&] {
      return window_->drop_menu() != nullptr && win::IsWindowVisible(window_->drop_menu()->hwnd());
    });
  };
  open();
  CMainDropMenuWindow* menu = window_->drop_menu();
  ASSERT_NE(nullptr, menu);
  win::POINT expected{10, 50};
  win::ClientToScreen(main(), &expected);
  win::RECT rect;
  ASSERT_TRUE(win::GetWindowRect(menu->hwnd(), &rect));
  EXPECT_EQ(expected.x, rect.left);
  EXPECT_EQ(expected.y, rect.top);
  EXPECT_EQ(main(), win::GetParent(menu->hwnd()));

  // Losing the focus closes it; the same object opens it again.
  const win::HWND first = menu->hwnd();
  win::SendMessage(first, win::WM_ACTIVATE, win::WA_INACTIVE, 0);
  PumpUntil([&] { return !win::IsWindow(first); });
  EXPECT_FALSE(win::IsWindow(first));
  open();
  EXPECT_EQ(menu, window_->drop_menu());
  EXPECT_TRUE(win::IsWindow(menu->hwnd()));
}

// The page's button rectangle is the page's word: sums that pass 32 bits, a
// place far outside the window, numbers that are no numbers. The menu opens
// inside the window's client area or not at all, and nothing overflows (the
// sanitizer build checks the arithmetic).
TEST_F(TrayMenuDisplayTest, ExtremeButtonRectanglesKeepTheDropDownMenuByTheWindow) {
  StartMainWindow();
  win::ShowWindow(main(), win::SW_SHOW);
  for (const app_ui_test::PageRectangleCase& c : app_ui_test::ExtremePageRectangles()) {
    SCOPED_TRACE(testing::PrintToString(c.rect));
    if (window_->drop_menu() != nullptr && win::IsWindow(window_->drop_menu()->hwnd())) {
      win::DestroyWindow(window_->drop_menu()->hwnd());
    }
    CefRefPtr<CefProcessMessage> message = Message("tb.action.mainwnd_dropmenu");
    message->GetArgumentList()->SetList(0, app_ui_test::PageRectangleList(c));
    ASSERT_TRUE(window_->DispatchProcessMessage(page_, PID_BROWSER, message));
    RunPending();
    CMainDropMenuWindow* menu = window_->drop_menu();
    const bool opened = menu != nullptr && win::IsWindowVisible(menu->hwnd());
    ASSERT_EQ(c.read, opened);
    if (!opened) continue;
    win::POINT expected = c.at;
    win::ClientToScreen(main(), &expected);
    win::RECT placed;
    ASSERT_TRUE(win::GetWindowRect(menu->hwnd(), &placed));
    EXPECT_EQ(expected.x, placed.left);
    EXPECT_EQ(expected.y, placed.top);
  }
}

// A window that records the commands the menus post to it.
class CommandRecorder : public CMenuWindow::Owner {
 public:
  CommandRecorder() {
    hwnd_ = win::CreateWindowEx(0, win::WS_POPUP, 0, 0, 10, 10, nullptr,
                                [this](win::HWND hwnd, win::UINT message, win::WPARAM wparam,
                                       win::LPARAM lparam) -> win::LRESULT {
                                  if (message == kMenuCommandMessage) {
                                    commands.push_back({wparam, lparam});
                                    return 0;
                                  }
                                  return win::DefWindowProc(hwnd, message, wparam, lparam);
                                });
  }
  ~CommandRecorder() override {
    if (win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
  }
  win::HWND MenuCommandWindow() const override { return hwnd_; }

  std::vector<std::pair<win::WPARAM, win::LPARAM>> commands;

 private:
  win::HWND hwnd_ = nullptr;
  IMPLEMENT_REFCOUNTING(CommandRecorder);
};

TEST_F(TrayMenuDisplayTest, EveryMenuEntryPostsItsCommandAfterwardsAndClosesTheMenu) {
  CefRefPtr<CommandRecorder> owner = new CommandRecorder();
  struct Menu {
    const char* what;
    std::vector<std::pair<std::string, int>> entries;
    const char* other_menus_name;
    std::function<CefRefPtr<CMenuWindow>(CMenuWindow::Owner*)> make;
  };
  const Menu menus[] = {
      {"drop-down",
       {{"menu_tamblin", 1},
        {"menu_strom_tamblin", 2},
        {"menu_bbs", 5},
        {"menu_options", 6},
        {"menu_feedback", 7},
        {"menu_check_update", 8},
        {"menu_help", 9},
        {"menu_exit", 10}},
       "menu_run_game",
       [](CMenuWindow::Owner* o) { return CefRefPtr<CMenuWindow>(new CMainDropMenuWindow(o)); }},
      {"notification area",
       {{"menu_showhide_main", 3},
        {"menu_run_game", 4},
        {"menu_bbs", 5},
        {"menu_options", 6},
        {"menu_feedback", 7},
        {"menu_check_update", 8},
        {"menu_help", 9},
        {"menu_exit", 10}},
       "menu_tamblin",
       [](CMenuWindow::Owner* o) { return CefRefPtr<CMenuWindow>(new CSysTrayMenuWindow(o)); }},
  };
  for (const Menu& m : menus) {
    CefRefPtr<CMenuWindow> menu = m.make(owner.get());
    ASSERT_EQ(m.entries.size(), menu->entries().size()) << m.what;
    for (const auto& entry : m.entries) {
      owner->commands.clear();
      ASSERT_TRUE(menu->Create(nullptr));
      const win::HWND hwnd = menu->hwnd();
      ASSERT_TRUE(
          menu->DispatchProcessMessage(page_, PID_BROWSER, Message("tb.action." + entry.first)))
          << m.what << " " << entry.first;
      // Posted: nothing has happened yet.
      EXPECT_TRUE(owner->commands.empty());
      EXPECT_TRUE(win::IsWindow(hwnd));
      PumpUntil([&] { return !win::IsWindow(hwnd) && !owner->commands.empty(); });
      ASSERT_EQ(1u, owner->commands.size()) << m.what << " " << entry.first;
      EXPECT_EQ(static_cast<win::WPARAM>(entry.second), owner->commands[0].first);
      EXPECT_EQ(0, owner->commands[0].second);
      EXPECT_FALSE(win::IsWindow(hwnd)) << m.what << " " << entry.first;
      // A second close, as a command that also took the focus away brings,
      // finds nothing to close.
      win::PostMessage(hwnd, win::WM_CLOSE, 0, 0);
      RunPending();
    }
    ASSERT_TRUE(menu->Create(nullptr));
    EXPECT_FALSE(menu->DispatchProcessMessage(
        page_, PID_BROWSER, Message(std::string("tb.action.") + m.other_menus_name)))
        << m.what;
    // Without an owner a menu only closes.
    menu->DetachOwner();
    owner->commands.clear();
    const win::HWND hwnd = menu->hwnd();
    menu->PostMenuCommand(10, 0);
    PumpUntil([&] { return !win::IsWindow(hwnd); });
    RunPending();
    EXPECT_TRUE(owner->commands.empty());
  }
}

// The icon as a StatusNotifierItem: what a panel sees and does.
class StatusNotifierTest : public TrayMenuDisplayTest {
 protected:
  // Calls without waiting: the item answers from the loop the test runs.
  void CallItem(const char* method, int x, int y) {
    g_dbus_connection_call(bus_.connection(), BusName().c_str(), "/StatusNotifierItem",
                           "org.kde.StatusNotifierItem", method, g_variant_new("(ii)", x, y),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
  }
  std::string BusName() { return window_->tray_icon()->icon()->BusName(); }

  // Replaces the fixture's "no bus" before the icon looks for one.
  testing_support::PrivateSessionBus bus_;
};

TEST_F(StatusNotifierTest, RegistersAnswersThePanelAndRegistersAgainWithANewWatcher) {
  ASSERT_TRUE(bus_.running()) << "dbus-daemon did not start";
  auto watcher = std::make_unique<testing_support::FakeStatusNotifierWatcher>(bus_.address());
  ASSERT_TRUE(watcher->WaitUntilOwned());

  StartMainWindow();
  PumpUntil([&] { return !watcher->registered.empty(); });
  ASSERT_EQ(std::vector<std::string>{BusName()}, watcher->registered);
  EXPECT_TRUE(window_->tray_icon()->Reachable());

  for (const char* name : {"Title", "ToolTip", "IconPixmap", "Status"}) {
    GVariant* reply = nullptr;
    g_dbus_connection_call(
        bus_.connection(), BusName().c_str(), "/StatusNotifierItem",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          *static_cast<GVariant**>(data) =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        },
        &reply);
    PumpUntil([&] { return reply != nullptr; });
    ASSERT_NE(nullptr, reply) << name;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const std::string property = name;
    if (property == "Title") {
      EXPECT_STREQ(kTrayText, g_variant_get_string(value, nullptr));
    } else if (property == "ToolTip") {
      const gchar* tip = nullptr;
      g_variant_get_child(value, 2, "&s", &tip);
      EXPECT_STREQ(kTrayText, tip);
    } else if (property == "Status") {
      EXPECT_STREQ("Active", g_variant_get_string(value, nullptr));
    }
    g_variant_unref(value);
    g_variant_unref(reply);
  }

  // Hidden to the icon, and back by activating it.
  win::ShowWindow(main(), win::SW_SHOW);
  ASSERT_TRUE(
      window_->DispatchProcessMessage(page_, PID_BROWSER, Message("tb.action.min_to_tray")));
  EXPECT_FALSE(win::IsWindowVisible(main()));
  CallItem("Activate", 1700, 1050);
  PumpUntil([&] { return win::IsWindowVisible(main()); });
  EXPECT_TRUE(win::IsWindowVisible(main()));

  // The menu opens where the placement puts it for the named point.
  win::RECT work_area;
  ASSERT_TRUE(win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &work_area, 0));
  const win::POINT click{work_area.right - 20, work_area.bottom - 5};
  CallItem("ContextMenu", click.x, click.y);
  PumpUntil([&] {
    CSysTrayMenuWindow* menu = window_->tray_icon()->menu();
    return menu != nullptr && win::IsWindowVisible(menu->hwnd());
  });
  CSysTrayMenuWindow* menu = window_->tray_icon()->menu();
  ASSERT_NE(nullptr, menu);
  const win::POINT expected = TrayMenuOrigin(win::PanelEdgeNear(click), click, work_area,
                                             CMenuWindow::kWidth, CMenuWindow::kHeight);
  win::RECT rect;
  ASSERT_TRUE(win::GetWindowRect(menu->hwnd(), &rect));
  EXPECT_EQ(expected.x, rect.left);
  EXPECT_EQ(expected.y, rect.top);
  EXPECT_EQ(nullptr, win::GetParent(menu->hwnd()));

  // Any program on the bus may name any point: the menu still opens on the
  // screen, and nothing overflows on the way (the sanitizer build checks).
  const win::POINT far_points[] = {
      {2147483647, 2147483647}, {-2147483647 - 1, -2147483647 - 1}, {2147483647, -2147483647 - 1}};
  GdkWindow* root = gdk_get_default_root_window();
  for (const win::POINT& far : far_points) {
    SCOPED_TRACE(testing::Message() << far.x << ", " << far.y);
    win::DestroyWindow(menu->hwnd());
    CallItem("ContextMenu", far.x, far.y);
    ASSERT_TRUE(PumpUntil([&] { return win::IsWindowVisible(menu->hwnd()); }));
    ASSERT_TRUE(win::GetWindowRect(menu->hwnd(), &rect));
    EXPECT_GT(rect.right, 0);
    EXPECT_GT(rect.bottom, 0);
    EXPECT_LT(rect.left, gdk_window_get_width(root));
    EXPECT_LT(rect.top, gdk_window_get_height(root));
  }

  // The panel restarts: the icon registers with the new watcher.
  watcher.reset();
  PumpUntil([&] { return !window_->tray_icon()->Reachable(); });
  watcher = std::make_unique<testing_support::FakeStatusNotifierWatcher>(bus_.address());
  ASSERT_TRUE(watcher->WaitUntilOwned());
  PumpUntil([&] { return !watcher->registered.empty(); });
  EXPECT_EQ(std::vector<std::string>{BusName()}, watcher->registered);
}

}  // namespace
