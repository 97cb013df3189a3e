// The client's real windows and pages worked with the real pointer and
// keyboard (XTEST, through xdotool) as a player works them: the two menus
// closing when the player turns elsewhere, the window manager's close on
// the main window, and typing into the sign-in window at once. The binary
// runs these both without a window manager and, run by
// `own_display --window-manager`, under openbox.
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/net/service_hosts.h"
#include "app/ui/login_window.h"
#include "app/ui/main_window.h"
#include "app/ui/splash_window.h"
#include "app/ui/tray_icon.h"
#include "platform/cef/browser/cef_app.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/window_pos.h"
#include "program/client_app_browser.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/client/client_page_driver.h"
#include "tests/client/in_process_client.h"
#include "tests/client/own_main_window_test.h"
#include "tests/support/http_test_server.h"
#include "tests/support/main_window_test_base.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server_input.h"

// Last: Xlib's macros (None, Bool, Status) would reach every header after it.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace client_test {
namespace {

using namespace std::chrono_literals;
using testing_support::SyncWithServer;
using testing_support::Xdotool;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

bool UnderWindowManager() {
  const char* manager = getenv("OWN_DISPLAY_WINDOW_MANAGER");
  return manager != nullptr && *manager != '\0';
}

std::string Point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

Window XidOf(win::HWND hwnd) {
  return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(win::GetGtkWindow(hwnd))));
}

// The whole screen as a PNG file, menus and all.
bool SaveScreen(const std::string& path) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* image = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                gdk_window_get_height(root));
  if (image == nullptr) return false;
  const bool saved = gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(image);
  return saved;
}

// The window manager's close: Alt+F4 as openbox binds it, or, without a
// window manager, the message a window manager sends.
void CloseAsTheWindowManagerDoes(win::HWND hwnd) {
  const Window xid = XidOf(hwnd);
  if (UnderWindowManager()) {
    Xdotool("windowactivate --sync " + std::to_string(xid));
    Xdotool("key --clearmodifiers alt+F4");
    return;
  }
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, xid, False, NoEventMask, &event);
  XFlush(display);
  SyncWithServer();
}

class DesktopInputTest : public OwnMainWindowTest {
 protected:
  void SetUp() override {
    LinkClientFilesInto(folders_.program());
    WriteSettings("exit_with_notice");
  }

  void WriteSettings(const std::string& close_choice) {
    mkdir((folders_.program() + "/config").c_str(), 0755);
    testing_support::WriteFile(folders_.SettingsFile(),
                               "{\"check_update_when_start\": false, \"show_when_start\": true, "
                               "\"main_wnd_close\": \"" +
                                   close_choice + "\"}");
  }

  // The main window once the splash has shown it and the page holds the
  // settings; its view into *view.
  static CefRefPtr<CDuzeVuDuzazMainWindow> ShownMainWindow(const std::string& close_choice,
                                                           WebKitWebView** view) {
    CefRefPtr<CDuzeVuDuzazMainWindow> main = new CDuzeVuDuzazMainWindow();
    if (!testing_support::CreateMainWindowAsTheProgramDoes(main.get())) return nullptr;
    main->CenterWindow(nullptr);
    main->ShowWindow(win::SW_HIDE);
    PumpUntil([&] {
      CefRefPtr<CSplashWindow> splash = main->splash();
      return splash && splash->ended() && !win::IsWindow(splash->hwnd()) &&
             win::IsWindowVisible(main->hwnd()) && main->GetPageBrowser();
    });
    if (!win::IsWindowVisible(main->hwnd())) return nullptr;
    *view = main->GetPageBrowser()->GetHost()->GetWebView();
    if (!PageBecomes(*view,
                     "document.getElementById('set-main_wnd_close') && "
                     "document.getElementById('set-main_wnd_close').value === '" +
                         close_choice + "'")) {
      return nullptr;
    }
    SyncWithServer();
    return main;
  }
};

// A menu whose page has loaded and that stays open by itself; null, with a
// failure, otherwise.
win::HWND ShownMenu(CMenuWindow* menu) {
  if (menu == nullptr || !PumpUntil([&] { return win::IsWindowVisible(menu->hwnd()); }, 20s)) {
    ADD_FAILURE() << "the menu did not open";
    return nullptr;
  }
  const win::HWND hwnd = menu->hwnd();
  WebKitWebView* view = ViewInWindow(hwnd);
  if (view == nullptr ||
      !PageBecomes(view, "document.querySelectorAll('.menu-item').length === 8")) {
    ADD_FAILURE() << "the menu's page did not load";
    return nullptr;
  }
  SyncWithServer();
  PumpFor(300ms);
  if (!win::IsWindowVisible(hwnd)) {
    ADD_FAILURE() << "the menu closed by itself";
    return nullptr;
  }
  return hwnd;
}

TEST_F(DesktopInputTest, BothMenusCloseOnAClickOutsideOnEscapeAndWhenTheMainWindowGoes) {
  WebKitWebView* view = nullptr;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow("exit_with_notice", &view);
  ASSERT_TRUE(main);
  const win::HWND hwnd = main->hwnd();
  win::RECT frame;
  ASSERT_TRUE(win::GetWindowRect(hwnd, &frame));
  const std::string button = EvaluateScript(
      view,
      "(() => { const r = document.getElementById('btn-menu').getBoundingClientRect(); "
      "return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()");
  const auto space = button.find(' ');
  ASSERT_NE(std::string::npos, space) << button;
  const int button_x = std::stoi(button.substr(0, space));
  const int button_y = std::stoi(button.substr(space + 1));

  // The same place every time: a case that moves the window puts it back.
  const auto put_back = [&] {
    if (!win::IsWindowVisible(hwnd)) win::ShowWindow(hwnd, win::SW_SHOW);
    if (win::IsIconic(hwnd)) win::ShowWindow(hwnd, win::SW_RESTORE);
    win::SetWindowPos(hwnd, nullptr, frame.left, frame.top, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER);
    PumpUntil([&] {
      win::RECT now;
      return win::IsWindowVisible(hwnd) && !win::IsIconic(hwnd) && win::GetWindowRect(hwnd, &now) &&
             now.left == frame.left && now.top == frame.top;
    });
    SyncWithServer();
    PumpFor(300ms);
  };
  const auto open_drop_down = [&]() -> win::HWND {
    put_back();
    Xdotool("mousemove --sync " + Point(frame.left + button_x, frame.top + button_y) + " click 1");
    PumpUntil([&] { return main->drop_menu() != nullptr; }, 20s);
    return ShownMenu(main->drop_menu());
  };
  const auto open_tray_menu = [&]() -> win::HWND {
    put_back();
    Xdotool("mousemove --sync 1180 960");
    main->tray_icon()->ShowTrayMenu();
    return ShownMenu(main->tray_icon()->menu());
  };
  const auto click_in_main_window = [&] {
    Xdotool("mousemove --sync " + Point(frame.left + 600, frame.top + 400) + " click 1");
  };
  const auto click_on_desktop = [&] { Xdotool("mousemove --sync 8 1012 click 1"); };
  const auto escape = [&] { Xdotool("key Escape"); };

  struct Case {
    const char* what;
    std::function<win::HWND()> open;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"drop-down, a click in the main window", open_drop_down, click_in_main_window},
      {"drop-down, a click on the desktop", open_drop_down, click_on_desktop},
      {"drop-down, Escape", open_drop_down, escape},
      {"drop-down, the main window hidden", open_drop_down,
       [&] { win::ShowWindow(hwnd, win::SW_HIDE); }},
      {"drop-down, the main window minimised", open_drop_down,
       [&] { win::ShowWindow(hwnd, win::SW_MINIMIZE); }},
      {"drop-down, the main window moved", open_drop_down,
       [&] {
         win::SetWindowPos(hwnd, nullptr, frame.left + 30, frame.top + 20, 0, 0,
                           win::SWP_NOSIZE | win::SWP_NOZORDER);
       }},
      {"notification area, a click in the main window", open_tray_menu, click_in_main_window},
      {"notification area, a click on the desktop", open_tray_menu, click_on_desktop},
      {"notification area, Escape", open_tray_menu, escape},
  };
  ASSERT_NE(nullptr, main->tray_icon());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const win::HWND menu = c.open();
    ASSERT_NE(nullptr, menu);
    const bool desktop_click = std::string(c.what) == "drop-down, a click on the desktop";
    if (desktop_click) {
      EXPECT_TRUE(SaveScreen(ArtifactPath("drop-down-menu-open-before-outside-click.png")));
    }
    c.act();
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(menu); }, 10s));
    if (desktop_click) {
      // Only for the picture: the main window repaints the place the menu
      // left when its page gets to it, later on a loaded machine.
      SyncWithServer();
      PumpFor(3s);
      EXPECT_TRUE(SaveScreen(ArtifactPath("drop-down-menu-closed-after-outside-click.png")));
    }
    // Whatever the case, the program holds the pointer no more: the next
    // click anywhere is that place's.
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    SyncWithServer();
    EXPECT_TRUE(PumpUntil([&] { return !gdk_display_device_is_grabbed(display, pointer); }, 10s));
    if (win::IsWindow(menu)) win::DestroyWindow(menu);
  }
  put_back();
  Close(main);
}

// The window manager's close on the main window does what the page's own
// close button does, by the player's choice.
TEST_F(DesktopInputTest, TheWindowManagersCloseDoesWhatThePagesCloseButtonDoes) {
  struct Case {
    const char* choice;
    bool asks;
    bool ends;
  };
  const Case cases[] = {
      {"exit_with_notice", true, false},
      {"min_to_tray", false, false},
      {"exit", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    WriteSettings(c.choice);
    WebKitWebView* view = nullptr;
    CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow(c.choice, &view);
    ASSERT_TRUE(main);
    CloseAsTheWindowManagerDoes(main->hwnd());
    const std::string dialog_up =
        "!document.getElementById('overlay').hidden && "
        "document.getElementById('overlay').innerText.includes('关闭风暴坦布')";
    if (c.asks) {
      PumpUntil(
          [&] {
            return !win::IsWindow(main->hwnd()) ||
                   EvaluateScript(view, "!!(" + dialog_up + ")") == "true";
          },
          20s);
      ASSERT_TRUE(win::IsWindow(main->hwnd())) << "the close ended the client";
      EXPECT_EQ("true", EvaluateScript(view, "!!(" + dialog_up + ")"));
      EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-window-closed-by-window-manager.png")));
      // A second close while the page asks asks nothing more.
      CloseAsTheWindowManagerDoes(main->hwnd());
      PumpFor(500ms);
      EXPECT_EQ("1", EvaluateScript(view,
                                    "document.querySelectorAll('#overlay .tb-dialog')"
                                    ".length.toString()"));
      EXPECT_TRUE(win::IsWindowVisible(main->hwnd()));
      EXPECT_FALSE(win::IsIconic(main->hwnd()));
    } else if (c.ends) {
      EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(main->hwnd()); }, 20s));
    } else {
      // No notification area on the test's server: minimised instead.
      PumpUntil([&] { return !win::IsWindow(main->hwnd()) || win::IsIconic(main->hwnd()); }, 20s);
      ASSERT_TRUE(win::IsWindow(main->hwnd())) << "the close ended the client";
      EXPECT_TRUE(win::IsIconic(main->hwnd()));
      PumpFor(300ms);
    }
    Close(main);
  }
}

// The login window takes the keys at once: the account field first, the
// password field when the account is remembered; Escape closes the window,
// Enter signs in.
TEST_F(DesktopInputTest, TheSignInWindowTakesTheKeysAtOnce) {
  portal_.SetReply("/client/login", testing_support::HttpReply::Ok(
                                        "{\"ret\": 0, \"nickname\": \"player\", \"uid\": 42}"));
  WebKitWebView* view = nullptr;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow("exit_with_notice", &view);
  ASSERT_TRUE(main);

  struct Seen {
    bool window = false;
    bool active = false;
    std::string focused;
    std::string account;
    bool closed = false;
  };
  // Works the login window from inside its own loop, as a user types.
  // `type` types into the window, `finish` ends it by a key.
  const auto work_login = [&](Seen* seen, const std::function<void(win::HWND)>& type,
                              const std::function<void(win::HWND)>& finish) {
    WorkInWindowOnceShown(CLoginWindow::kWidth, CLoginWindow::kHeight, [=](win::HWND h) {
      seen->window = true;
      WebKitWebView* login_view = ViewInWindow(h);
      if (login_view == nullptr || !PageBecomes(login_view, "document.readyState === 'complete'")) {
        return;
      }
      // The remembered login comes as the page starts.
      PumpFor(500ms);
      SyncWithServer();
      seen->active = gtk_window_is_active(win::GetGtkWindow(h));
      seen->focused = EvaluateScript(login_view, "document.activeElement.id");
      g_object_ref(login_view);
      type(h);
      seen->account = EvaluateScript(login_view, "document.getElementById('account').value");
      finish(h);
      PumpUntil([&] { return !win::IsWindow(h); }, 20s);
      seen->closed = !win::IsWindow(h);
      g_object_unref(login_view);
      // The test goes on only once the window's loop has ended.
      if (win::IsWindow(h)) win::DestroyWindow(h);
    });
  };

  // First: the account field has the keys; Escape closes the window.
  Seen first;
  work_login(
      &first,
      [](win::HWND h) {
        Xdotool("type --delay 30 player1");
        // Remembered as no sign-in from the page would: the account alone,
        // for the next opening.
        EvaluateScript(ViewInWindow(h),
                       "TB.send('tb.action.set_login_info', ['player1', '', false])");
        PumpFor(300ms);
      },
      [](win::HWND) { Xdotool("key Escape"); });
  auto watchdog = EndLoginWindowIfStuck();
  EvaluateScript(view, "document.getElementById('login-state').click()");
  ASSERT_TRUE(PumpUntil([&] { return first.closed || (first.window && !first.focused.empty()); }));
  PumpUntil([&] { return first.closed; }, 30s);
  EXPECT_TRUE(first.active) << "the login window did not take the focus";
  EXPECT_EQ("account", first.focused);
  EXPECT_EQ("player1", first.account) << "the typed keys went elsewhere";
  EXPECT_TRUE(first.closed) << "Escape did not close the login window";
  EXPECT_TRUE(LoginRequests().empty());

  // Again: the account is filled in, the password field has the keys, and
  // Enter signs in.
  Seen second;
  work_login(
      &second, [](win::HWND) { Xdotool("type --delay 30 secret9"); },
      [](win::HWND) { Xdotool("key Return"); });
  EvaluateScript(view, "document.getElementById('login-state').click()");
  PumpUntil([&] { return second.closed; }, 60s);
  EXPECT_TRUE(second.active);
  EXPECT_EQ("password", second.focused);
  EXPECT_EQ("player1", second.account);
  EXPECT_TRUE(second.closed) << "Enter did not sign in";
  ASSERT_EQ(1u, LoginRequests().size());
  EXPECT_EQ("username=player1&password=secret9", LoginRequests()[0].body);
  EXPECT_TRUE(PageBecomes(view, "document.getElementById('login-name').textContent === 'player'"));
  EXPECT_FALSE(watchdog->fired());
  watchdog.reset();
  Close(main);
}

}  // namespace
}  // namespace client_test
