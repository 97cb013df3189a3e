// The client's real windows and pages worked with the real pointer and
// keyboard (XTEST, through xdotool) as a player works them: the two menus
// closing when the player turns elsewhere, the window manager's close on
// the main window, dialogs that hold the keys while they are open, and
// typing into the sign-in window at once. The binary runs these both
// without a window manager and, run by `own_display --window-manager`,
// under openbox.
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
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
#include "tests/client/web_processes.h"
#include "tests/support/http_test_server.h"
#include "tests/support/main_window_test_base.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server_input.h"
#include "web/browser/js_dialog_window.h"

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

// Whether `done` holds before a timeout of `bound`, armed now on this
// thread's own loop, fires. The window's timers run on the same loop and
// the same clock, so a loaded machine that holds the loop back holds both
// back alike: the order of the two, not a wall-clock time, is what counts.
// True when both come in one turn of a loop held back past both.
bool BeforeLoopTimeout(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  bool fired = false;
  const guint source = g_timeout_add(
      static_cast<guint>(bound.count()),
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &fired);
  testing_support::PumpUntil([&] { return done() || fired; });
  const bool held = done();
  if (!fired) g_source_remove(source);
  return held;
}

// The screen point in the middle of a GTK widget.
win::POINT MiddleOf(GtkWidget* widget) {
  GtkAllocation area;
  gtk_widget_get_allocation(widget, &area);
  int x = 0;
  int y = 0;
  GdkWindow* window = gtk_widget_get_window(widget);
  if (window != nullptr) gdk_window_get_origin(window, &x, &y);
  if (!gtk_widget_get_has_window(widget)) {
    x += area.x;
    y += area.y;
  }
  return win::POINT{x + area.width / 2, y + area.height / 2};
}

// The window's native question once the server shows it where it stays.
GtkWidget* ShownQuestion(CDuzeVuDuzazMainWindow* main) {
  GtkWidget* box = static_cast<GtkWidget*>(main->close_question().native_window());
  if (box == nullptr || !PumpUntil([&] { return gtk_widget_get_mapped(box); })) return nullptr;
  // A window manager places a window after it was mapped.
  SyncWithServer();
  PumpFor(std::chrono::milliseconds(500));
  SyncWithServer();
  return box;
}

// Presses the native question's button of that label with the pointer.
void ClickQuestionButton(GtkWidget* box, const std::string& label) {
  const std::vector<std::string> labels = testing_support::DialogButtonLabels(box);
  for (size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] != label) continue;
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), static_cast<int>(i));
    const win::POINT point = MiddleOf(button);
    Xdotool("mousemove --sync " + Point(point.x, point.y) + " click 1");
    return;
  }
  ADD_FAILURE() << "no button " << label;
}

// What the window's close offers: the page's close dialog's buttons, as
// one text.
const char kCloseDialogButtons[] =
    "Array.from(document.querySelectorAll('#overlay .tb-dialog-foot button'))"
    ".map((b) => b.textContent).join('|')";

// The middle choice of the close dialog on this test's desktop: no
// notification area, and minimising only under a window manager.
std::string ExpectedCloseButtons() {
  return UnderWindowManager() ? "取消|最小化|退出" : "取消|退出";
}

std::string JoinLabels(const std::vector<std::string>& labels) {
  std::string joined;
  for (const std::string& label : labels) joined += (joined.empty() ? "" : "|") + label;
  return joined;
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

  // A main window shown with that close choice in its settings.
  CefRefPtr<CDuzeVuDuzazMainWindow> MainWindowClosingBy(const std::string& close_choice,
                                                        WebKitWebView** view) {
    WriteSettings(close_choice);
    return ShownMainWindow(close_choice, view);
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

  // The main window as ShownMainWindow gives it, with the keys.
  static CefRefPtr<CDuzeVuDuzazMainWindow> ActiveMainWindow(WebKitWebView** view) {
    CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow("exit_with_notice", view);
    if (main && UnderWindowManager()) {
      Xdotool("windowactivate --sync " + std::to_string(XidOf(main->hwnd())));
    }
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
  // No notification area on the test's server: set to go there, the close
  // asks instead.
  const Case cases[] = {
      {"exit_with_notice", true, false},
      {"min_to_tray", true, false},
      {"exit", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    WebKitWebView* view = nullptr;
    CefRefPtr<CDuzeVuDuzazMainWindow> main = MainWindowClosingBy(c.choice, &view);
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
      EXPECT_TRUE(SaveSnapshot(
          view,
          ArtifactPath(std::string("main-window-closed-by-window-manager-") + c.choice + ".png")));
      EXPECT_EQ(ExpectedCloseButtons(), EvaluateScript(view, kCloseDialogButtons));
      // The page took the close up: the window asks nothing of its own.
      PumpFor(std::chrono::milliseconds(2 * CDuzeVuDuzazMainWindow::kPageAnswerWaitMs));
      EXPECT_FALSE(main->close_question().open());
      // A second close while the page asks asks nothing more.
      CloseAsTheWindowManagerDoes(main->hwnd());
      PumpFor(500ms);
      EXPECT_EQ("1", EvaluateScript(view,
                                    "document.querySelectorAll('#overlay .tb-dialog')"
                                    ".length.toString()"));
      EXPECT_TRUE(win::IsWindowVisible(main->hwnd()));
      EXPECT_FALSE(win::IsIconic(main->hwnd()));
      // Nor once the player has cancelled the question.
      EvaluateScript(view, "document.querySelector('#overlay .tb-dialog-foot button').click()");
      PumpFor(std::chrono::milliseconds(2 * CDuzeVuDuzazMainWindow::kPageAnswerWaitMs));
      EXPECT_EQ("true", EvaluateScript(view, "document.getElementById('overlay').hidden"))
          << "the second close asked again";
      EXPECT_FALSE(main->close_question().open());
    } else if (c.ends) {
      EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(main->hwnd()); }, 20s));
    }
    Close(main);
  }
}

// What the page behind a dialog takes: every press, click, key and focus
// that lands outside the page's dialogs is written down, and each key let
// go is counted, so that the test knows when the page has had a key.
constexpr char kWatchThePage[] = R"JS((function () {
  window.__behind = [];
  window.__keysUp = 0;
  if (window.__watching) return;
  window.__watching = true;
  for (const type of ['mousedown', 'click', 'keydown', 'focusin']) {
    window.addEventListener(type, function (ev) {
      const t = ev.target;
      const inDialog = t instanceof Element && t.closest('#overlay, .tb-dialog');
      if (!inDialog) window.__behind.push(type + ' ' + (t.id || t.nodeName || 'window'));
    }, true);
  }
  window.addEventListener('keyup', () => window.__keysUp++, true);
})())JS";

// Where the focus is: "ring N" for the Nth control of the open dialog (the
// main page's, or a dialog window's page) when it shows a ring, "bare N"
// when it shows none, else the focused element outside the dialog.
constexpr char kFocusInDialog[] = R"JS((function () {
  const a = document.activeElement;
  const dialog = document.querySelector('.tb-dialog, .tb-dialog-window');
  const controls = dialog ? [...dialog.querySelectorAll('button, input')] : [];
  const at = controls.indexOf(a);
  if (at < 0) return 'outside ' + (a ? a.id || a.nodeName : 'nothing');
  const s = getComputedStyle(a);
  const ring = s.boxShadow !== 'none' ||
      (s.outlineStyle !== 'none' && parseFloat(s.outlineWidth) > 0);
  return (ring ? 'ring ' : 'bare ') + at;
})())JS";

// The centre of an element of the page, on the screen.
std::string ScreenPointOf(WebKitWebView* view, win::HWND hwnd, const std::string& selector) {
  win::RECT frame;
  EXPECT_TRUE(win::GetWindowRect(hwnd, &frame));
  const std::string at = EvaluateScript(
      view, "(() => { const r = document.querySelector('" + selector +
                "').getBoundingClientRect(); "
                "return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / "
                "2); })()");
  const auto space = at.find(' ');
  if (space == std::string::npos) {
    ADD_FAILURE() << selector << ": " << at;
    return Point(frame.left, frame.top);
  }
  return Point(frame.left + std::stoi(at.substr(0, space)),
               frame.top + std::stoi(at.substr(space + 1)));
}

// Presses `key` and waits until the page has had it.
void PressKeyIn(WebKitWebView* view, const std::string& key) {
  const int before = std::stoi(EvaluateScript(view, "String(window.__keysUp)"));
  Xdotool("key " + key);
  EXPECT_TRUE(PageBecomes(view, "window.__keysUp > " + std::to_string(before), 20))
      << key << " never reached the page";
}

// The player clicks into the main page's search box, as when typing a
// search; from then on the page's watch starts anew.
void ClickIntoTheSearchBox(WebKitWebView* view, win::HWND hwnd) {
  EvaluateScript(view, kWatchThePage);
  Xdotool("mousemove --sync " + ScreenPointOf(view, hwnd, "#search") + " click 1");
  EXPECT_TRUE(PageBecomes(view,
                          "document.activeElement.id === 'search' && "
                          "window.__behind.includes('click search')",
                          20));
  EvaluateScript(view, kWatchThePage);
}

// Where the focus goes at each of 2n + 1 presses of `key` in a dialog of n
// controls: all of it must stay in the dialog, every control reached.
void ExpectKeyCyclesThroughTheDialog(WebKitWebView* view, const std::string& key) {
  SCOPED_TRACE(key);
  const int controls =
      std::stoi(EvaluateScript(view,
                               "String(document.querySelector('.tb-dialog, .tb-dialog-window')"
                               ".querySelectorAll('button, input').length)"));
  ASSERT_GT(controls, 0);
  std::set<std::string> reached;
  std::string road;
  for (int i = 0; i < 2 * controls + 1; ++i) {
    PressKeyIn(view, key);
    const std::string focus = EvaluateScript(view, kFocusInDialog);
    road += focus + "; ";
    reached.insert(focus);
    EXPECT_EQ(0u, focus.rfind("ring ", 0)) << "after " << i + 1 << ": " << road;
  }
  EXPECT_EQ(static_cast<size_t>(controls), reached.size()) << road;
}

// While one of the page's own dialogs is open, it alone takes the keys and
// the pointer: Tab and Shift+Tab go round its controls, each with a ring,
// clicks on what lies behind do nothing there, Enter after Tabs acts on the
// dialog, Escape closes it, and the focus is back where it was.
TEST_F(DesktopInputTest, ThePagesDialogsHoldTheKeysAndThePointer) {
  WebKitWebView* view = nullptr;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ActiveMainWindow(&view);
  ASSERT_TRUE(main);
  const win::HWND hwnd = main->hwnd();

  const auto open_by_script = [&](const std::string& script) {
    return [&, script] { EvaluateScript(view, script); };
  };
  struct Case {
    const char* what;
    std::function<void()> open;
    // Where Enter is pressed: on a button (its label) or the text field
    // ("input") reached by Tabs, or after a click on the dialog's text
    // ("text").
    const char* enter_on;
    // What the page's dialog answers then ("" when nothing is asked).
    const char* answer;
  };
  const std::string ask_title =
      "window.__answer = 'open'; MainPage.openDialog({title: '重命名录像', message: '新的标题', "
      "input: {value: '天梯对局'}, buttons: [{label: '取消', value: null}, {label: '重命名', "
      "value: 'ok', kind: 'primary', main: true}]}).then((v) => { window.__answer = String(v); })";
  const Case cases[] = {
      {"the close dialog", [&] { CloseAsTheWindowManagerDoes(hwnd); }, "取消", ""},
      {"a notice", open_by_script("alert('游戏目录不存在')"), "确定", ""},
      {"the update offer", open_by_script("MainPage.offerUpdate('新版本：上传更快')"), "稍后再说",
       ""},
      {"a question with a text field", open_by_script(ask_title), "input", "天梯对局"},
      {"a question with a text field, its text clicked", open_by_script(ask_title), "text",
       "天梯对局"},
  };
  const std::string dialog_up = "document.querySelector('#overlay:not([hidden]) .tb-dialog')";
  const std::string dialog_gone = "document.getElementById('overlay').hidden";
  for (const bool by_escape : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (by_escape ? ", Escape" : ", Enter"));
      // The player was typing a search when the dialog came.
      ClickIntoTheSearchBox(view, hwnd);
      c.open();
      ASSERT_TRUE(PageBecomes(view, dialog_up, 20));
      // From here on: what opened the dialog pressed the close button.
      EvaluateScript(view, kWatchThePage);
      SyncWithServer();
      PumpFor(300ms);

      if (by_escape) {  // once for each dialog
        ExpectKeyCyclesThroughTheDialog(view, "Tab");
        ExpectKeyCyclesThroughTheDialog(view, "shift+Tab");
      }
      // Clicks on the caption's section tab and on the list behind.
      Xdotool("mousemove --sync " + ScreenPointOf(view, hwnd, "#tab-settings") + " click 1");
      Xdotool("mousemove --sync " + ScreenPointOf(view, hwnd, "#replay-list") + " click 1");
      PumpFor(300ms);
      EXPECT_EQ("true", EvaluateScript(view, "String(!!(" + dialog_up + "))"));
      EXPECT_EQ("true",
                EvaluateScript(view, "String(document.getElementById('section-settings').hidden)"));
      EXPECT_EQ("", EvaluateScript(view, "window.__behind.join(', ')"));

      if (by_escape) {
        PressKeyIn(view, "Escape");
      } else if (std::string(c.enter_on) == "text") {
        Xdotool("mousemove --sync " +
                ScreenPointOf(view, hwnd, ".tb-dialog .tb-dialog-body .tb-selectable") +
                " click 1");
        PumpFor(300ms);
        PressKeyIn(view, "Return");
      } else {
        const std::string on_it =
            std::string(c.enter_on) == "input"
                ? "document.activeElement.tagName === 'INPUT'"
                : "document.activeElement.innerText.trim() === '" + std::string(c.enter_on) + "'";
        for (int i = 0; i < 8 && EvaluateScript(view, "String(" + on_it + ")") != "true"; ++i) {
          PressKeyIn(view, "Tab");
        }
        ASSERT_EQ("true", EvaluateScript(view, "String(" + on_it + ")"));
        if (std::string(c.what) == "the close dialog") {
          EXPECT_TRUE(
              SaveSnapshot(view, ArtifactPath(std::string("close-dialog-focus-ring") +
                                              (UnderWindowManager() ? "-openbox" : "") + ".png")));
        }
        PressKeyIn(view, "Return");
      }
      EXPECT_TRUE(PageBecomes(view, dialog_gone, 20)) << "the dialog stayed open";
      if (*c.answer != '\0') {
        EXPECT_EQ(by_escape ? "null" : c.answer, EvaluateScript(view, "String(window.__answer)"));
      }
      // Back where it was, and nothing behind the dialog had the key that
      // ended it.
      EXPECT_EQ("search", EvaluateScript(view, "document.activeElement.id"));
      EXPECT_EQ("focusin search", EvaluateScript(view, "window.__behind.join(', ')"));
      ASSERT_TRUE(win::IsWindow(hwnd)) << "the dialog's key ended the client";
      EXPECT_TRUE(win::IsWindowVisible(hwnd));
      EXPECT_FALSE(win::IsIconic(hwnd));
    }
  }
  Close(main);
}

// Keys typed just before a click reach the page before the click, however
// fast they come: a folder typed into the settings at 5 ms a key and saved
// by a click at once is in the field, whole, when the save button is
// pressed. (The test's loop waits while xdotool types, so every key and the
// click reach the client together, as from a typing tool or a slow moment.)
TEST_F(DesktopInputTest, KeysTypedJustBeforeAClickReachThePageFirst) {
  WebKitWebView* view = nullptr;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ActiveMainWindow(&view);
  ASSERT_TRUE(main);
  const win::HWND hwnd = main->hwnd();
  EvaluateScript(view, "document.getElementById('tab-settings').click()");
  ASSERT_TRUE(PageBecomes(view, "!document.getElementById('section-settings').hidden"));
  // What the field holds at each press of the pointer on the page, and
  // the keys the page has had.
  EvaluateScript(view, R"JS((function () {
      window.__atPress = [];
      window.__keys = [];
      for (const type of ['keydown', 'keyup']) {
        window.addEventListener(type, (ev) => window.__keys.push(type + ' ' + ev.key), true);
      }
      window.addEventListener('mousedown', (ev) => {
        window.__atPress.push((ev.target.id || ev.target.nodeName) + '=' +
                              document.getElementById('set-game_path').value);
      }, true);
    })())JS");
  Xdotool("mousemove --sync " + ScreenPointOf(view, hwnd, "#set-game_path") + " click 1");
  ASSERT_TRUE(PageBecomes(view, "document.activeElement.id === 'set-game_path'", 20));
  const std::string field_before =
      EvaluateScript(view, "document.getElementById('set-game_path').value");
  const std::string apply = ScreenPointOf(view, hwnd, "#settings-apply");
  EvaluateScript(view, "window.__atPress = []");

  const std::string typed = "/home/player/Games/hots/drive_c/Program1";
  ASSERT_EQ(40u, typed.size());
  // Typed and clicked by one command, so that nothing of the test comes
  // between them.
  testing_support::RunCommand("xdotool type --delay 5 '" + typed + "' && xdotool mousemove " +
                              apply + " click 1");
  SyncWithServer();
  EXPECT_TRUE(PageBecomes(view, "window.__atPress.length > 0", 20)) << "the click never came";
  EXPECT_EQ("settings-apply=" + field_before + typed,
            EvaluateScript(view, "window.__atPress.join(', ')"))
      << "the keys the page had: " << EvaluateScript(view, "window.__keys.join(', ')");
  EXPECT_EQ(field_before + typed,
            EvaluateScript(view, "document.getElementById('set-game_path').value"));
  Close(main);
}

// The alert, confirm and prompt windows hold the keys the same way, over a
// main window that takes no click meanwhile; when they close, the main
// window has the keys again, in the control it had them in.
TEST_F(DesktopInputTest, TheDialogWindowsHoldTheKeysAndThePointer) {
  WebKitWebView* view = nullptr;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ActiveMainWindow(&view);
  ASSERT_TRUE(main);
  const win::HWND hwnd = main->hwnd();

  struct Case {
    const char* what;
    // Asks, from the main page; the page's own alert() is its notice, so
    // the window's alert is reached through a frame of the page.
    const char* ask;
    // Keys that end the window: Tabs up to a button's label first, or none.
    const char* tab_to;
    const char* key;
    const char* answer;
  };
  const Case cases[] = {
      {"confirm, Enter on 取消", "confirm('删除这个录像？')", "取消", "Return", "false"},
      {"confirm, Enter on 确定", "confirm('删除这个录像？')", "确定", "Return", "true"},
      {"confirm, Escape", "confirm('删除这个录像？')", "", "Escape", "false"},
      {"prompt, Escape", "prompt('新的标题')", "", "Escape", "null"},
      {"alert, Enter on 确定",
       "(() => { const f = document.createElement('iframe'); f.hidden = true; "
       "document.body.append(f); return f.contentWindow; })().alert('已保存')",
       "确定", "Return", "undefined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClickIntoTheSearchBox(view, hwnd);
    EvaluateScript(view, "window.__answer = 'open'");
    const std::string settings_tab = ScreenPointOf(view, hwnd, "#tab-settings");

    bool shown = false;
    bool active = false;
    bool on_it = false;
    bool closed = false;
    WorkInWindowOnceShown(CJSDialogWindow::kWidth, CJSDialogWindow::kHeight, [&](win::HWND h) {
      shown = true;
      WebKitWebView* dialog_view = ViewInWindow(h);
      if (dialog_view == nullptr ||
          !PageBecomes(dialog_view,
                       "document.readyState === 'complete' && "
                       "!document.getElementById('message').classList.contains("
                       "'pending')")) {
        return;
      }
      g_object_ref(dialog_view);
      SyncWithServer();
      PumpFor(300ms);
      active = gtk_window_is_active(win::GetGtkWindow(h));
      EvaluateScript(dialog_view, kWatchThePage);
      ExpectKeyCyclesThroughTheDialog(dialog_view, "Tab");
      ExpectKeyCyclesThroughTheDialog(dialog_view, "shift+Tab");
      Xdotool("mousemove --sync " + settings_tab + " click 1");
      PumpFor(300ms);
      EXPECT_TRUE(win::IsWindowVisible(h)) << "a click on the main window closed the dialog";
      const std::string at_button =
          "document.activeElement.innerText.trim() === '" + std::string(c.tab_to) + "'";
      for (int i = 0; *c.tab_to != '\0' && i < 8 &&
                      EvaluateScript(dialog_view, "String(" + at_button + ")") != "true";
           ++i) {
        PressKeyIn(dialog_view, "Tab");
      }
      on_it =
          *c.tab_to == '\0' || EvaluateScript(dialog_view, "String(" + at_button + ")") == "true";
      if (std::string(c.what) == "confirm, Enter on 取消") {
        EXPECT_TRUE(SaveScreen(ArtifactPath(std::string("confirm-window-focus-ring") +
                                            (UnderWindowManager() ? "-openbox" : "") + ".png")));
      }
      Xdotool("key " + std::string(c.key));
      PumpUntil([&] { return !win::IsWindow(h); }, 20s);
      closed = !win::IsWindow(h);
      g_object_unref(dialog_view);
      // The test goes on only once the window's loop has ended.
      if (win::IsWindow(h)) win::DestroyWindow(h);
    });
    EvaluateScript(
        view, std::string("setTimeout(() => { window.__answer = String(") + c.ask + "); }, 0)");
    ASSERT_TRUE(PumpUntil([&] { return closed || (shown && !win::IsWindow(hwnd)); }, 120s));
    EXPECT_TRUE(active) << "the dialog window did not take the keys";
    EXPECT_TRUE(on_it) << "Tab never reached " << c.tab_to;
    ASSERT_TRUE(closed) << c.key << " did not close the dialog window";
    EXPECT_TRUE(PageBecomes(view, "window.__answer !== 'open'", 20));
    EXPECT_EQ(c.answer, EvaluateScript(view, "window.__answer"));
    // Nothing behind took the click or a key, and the keys are back in the
    // search box.
    SyncWithServer();
    EXPECT_TRUE(PumpUntil([&] { return gtk_window_is_active(win::GetGtkWindow(hwnd)); }, 20s));
    EXPECT_EQ("true",
              EvaluateScript(view, "String(document.getElementById('section-settings').hidden)"));
    EXPECT_EQ("", EvaluateScript(view, "window.__behind.join(', ')"));
    EXPECT_EQ("search", EvaluateScript(view, "document.activeElement.id"));
    EXPECT_EQ("true", EvaluateScript(view, "String(document.hasFocus())"));
  }
  Close(main);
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

// A page whose web process is stopped, as a script that never returns
// leaves it, cannot take up the window manager's close: after a short wait
// the window asks by itself, with the page's choices, or follows the
// player's setting.
TEST_F(DesktopInputTest, TheWindowManagersCloseIsAnsweredWhenThePageHangs) {
  struct Case {
    const char* choice;
    bool asks;
  };
  // No notification area on the test's server: "to the tray" cannot be
  // followed, so the window asks.
  const Case cases[] = {
      {"exit_with_notice", true},
      {"min_to_tray", true},
      {"exit", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    WebKitWebView* view = nullptr;
    CefRefPtr<CDuzeVuDuzazMainWindow> main = MainWindowClosingBy(c.choice, &view);
    ASSERT_TRUE(main);
    const pid_t page_process = WebProcessOf(view);
    ASSERT_GT(page_process, 0) << "the main page's web process was not found";
    auto stopped = std::make_unique<StoppedProcess>(page_process);
    ASSERT_TRUE(stopped->stopped());
    const auto sent = std::chrono::steady_clock::now();
    CloseAsTheWindowManagerDoes(main->hwnd());
    // The window gives the page 1 s. Within 2.5 s of the loop's own clock
    // leaves the close's way to the window and the question's making time
    // on a loaded machine, and still fails at once a wait raised to 3 s or
    // more, which a player would take for a window that ignores the close.
    constexpr auto kAnsweredWithin = 2500ms;
    if (!c.asks) {
      EXPECT_TRUE(BeforeLoopTimeout([&] { return !win::IsWindow(main->hwnd()); }, kAnsweredWithin))
          << "the close did not end the client in time";
      stopped.reset();
      Close(main);
      continue;
    }
    ASSERT_TRUE(BeforeLoopTimeout([&] { return main->close_question().open(); }, kAnsweredWithin))
        << "the close was not answered in time";
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    std::cout << "close with a stopped page (" << c.choice << "): the native question after "
              << waited.count() << " ms\n";
    RecordProperty(std::string("native_question_ms_") + c.choice, static_cast<int>(waited.count()));
    GtkWidget* box = ShownQuestion(main);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(ExpectedCloseButtons(), JoinLabels(testing_support::DialogButtonLabels(box)));
    EXPECT_TRUE(SaveScreen(ArtifactPath(std::string("close-with-stopped-page-") +
                                        (UnderWindowManager() ? "openbox-" : "no-wm-") + c.choice +
                                        ".png")));
    // A second close while it asks asks nothing more.
    CloseAsTheWindowManagerDoes(main->hwnd());
    PumpFor(1500ms);
    EXPECT_EQ(box, main->close_question().native_window());

    // Cancelled, the window stays as it was.
    ClickQuestionButton(box, "取消");
    EXPECT_TRUE(PumpUntil([&] { return !main->close_question().open(); }, 20s));
    PumpFor(300ms);
    ASSERT_TRUE(win::IsWindow(main->hwnd()));
    EXPECT_TRUE(win::IsWindowVisible(main->hwnd()));
    EXPECT_FALSE(win::IsIconic(main->hwnd()));

    // The page, running again, does not ask a second time what the window
    // asked already.
    stopped.reset();
    ASSERT_TRUE(PageAnswersWithin(view, 30s));
    EXPECT_EQ("true", EvaluateScript(view, "document.getElementById('overlay').hidden"))
        << "the page asked the close again once it ran";

    // Asked again and answered "exit", the client ends.
    stopped = std::make_unique<StoppedProcess>(page_process);
    CloseAsTheWindowManagerDoes(main->hwnd());
    ASSERT_TRUE(PumpUntil([&] { return main->close_question().open(); }, 20s));
    box = ShownQuestion(main);
    ASSERT_NE(nullptr, box);
    ClickQuestionButton(box, "退出");
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(main->hwnd()); }, 20s))
        << "the native question's exit did not end the client";
    stopped.reset();
    Close(main);
  }
}

// A page whose web process ended is loaded again; a close that comes
// meanwhile is not lost: the page loaded again asks, or the window does.
TEST_F(DesktopInputTest, TheCloseOfAPageWhoseWebProcessEndedIsAnswered) {
  WebKitWebView* view = nullptr;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = MainWindowClosingBy("exit_with_notice", &view);
  ASSERT_TRUE(main);
  const pid_t page_process = WebProcessOf(view);
  ASSERT_GT(page_process, 0) << "the main page's web process was not found";
  ASSERT_EQ("true", EvaluateScript(view, "window.fromBeforeTheEnd = true"));
  ASSERT_EQ(0, kill(page_process, SIGKILL));
  CloseAsTheWindowManagerDoes(main->hwnd());
  const std::string page_asks =
      "!window.fromBeforeTheEnd && document.getElementById('overlay') && "
      "!document.getElementById('overlay').hidden";
  bool page_asked = false;
  EXPECT_TRUE(PumpUntil(
      [&] {
        if (main->close_question().open()) return true;
        page_asked = PageAnswersWithin(view, 200ms) &&
                     EvaluateScript(view, "!!(" + page_asks + ")") == "true";
        return page_asked;
      },
      30s))
      << "nothing answered the close";
  ASSERT_TRUE(win::IsWindow(main->hwnd())) << "the close ended the client";
  std::cout << "close as the page's web process ended: "
            << (page_asked ? "the page loaded again asked" : "the window asked") << "\n";
  // Either way the page is back.
  EXPECT_TRUE(
      PageBecomes(view, "!window.fromBeforeTheEnd && !!document.getElementById('btn-close')", 30));
  Close(main);
}

// The notification-area menu's 退出 ends the client while the main page
// hangs: the page would only have confirmed it.
TEST_F(DesktopInputTest, TheTrayMenusQuitEndsTheClientWhileThePageHangs) {
  WebKitWebView* view = nullptr;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow("exit_with_notice", &view);
  ASSERT_TRUE(main);
  ASSERT_NE(nullptr, main->tray_icon());
  const pid_t page_process = WebProcessOf(view);
  ASSERT_GT(page_process, 0) << "the main page's web process was not found";
  StoppedProcess stopped(page_process);
  ASSERT_TRUE(stopped.stopped());

  Xdotool("mousemove --sync 1180 960");
  main->tray_icon()->ShowTrayMenu();
  const win::HWND menu = ShownMenu(main->tray_icon()->menu());
  ASSERT_NE(nullptr, menu);
  WebKitWebView* menu_view = ViewInWindow(menu);
  const std::string exit_point =
      EvaluateScript(menu_view,
                     "(() => { const r = document.querySelector('[data-action=menu_exit]')"
                     ".getBoundingClientRect(); return Math.round(r.left + r.width / 2) + ' ' + "
                     "Math.round(r.top + r.height / 2); })()");
  const auto space = exit_point.find(' ');
  ASSERT_NE(std::string::npos, space) << exit_point;
  win::RECT frame;
  ASSERT_TRUE(win::GetWindowRect(menu, &frame));
  Xdotool("mousemove --sync " +
          Point(frame.left + std::stoi(exit_point.substr(0, space)),
                frame.top + std::stoi(exit_point.substr(space + 1))) +
          " click 1");
  EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(main->hwnd()); }, 20s))
      << "the menu's 退出 did not end the client";
  Close(main);
}

// The page offers only what the desktop carries out: the notification area
// with a host that shows the icon, minimising with a window manager; and
// it hears when that changes.
TEST_F(DesktopInputTest, ThePageOffersOnlyTheWindowChoicesThatWork) {
  const bool minimise = UnderWindowManager();
  testing_support::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
  WebKitWebView* view = nullptr;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = MainWindowClosingBy("min_to_tray", &view);
  ASSERT_TRUE(main);
  const std::string shown =
      "(() => { const $ = (id) => document.getElementById(id);"
      " return [$('btn-tray').hidden ? '-' : 'tray', $('btn-min').hidden ? '-' : 'min',"
      " document.querySelector('#set-main_wnd_close option[value=min_to_tray]').disabled ?"
      " 'no tray setting' : 'tray setting', $('close-choice-note').hidden ? '' :"
      " $('close-choice-note').textContent, $('hint-show_when_start').textContent].join('|');"
      " })()";
  const std::string minimise_button = minimise ? "min" : "-";
  // Started hidden, the window waits where this desktop can bring it back.
  const std::string hidden_start = minimise ? "此桌面没有托盘图标：关闭后启动时窗口最小化"
                                            : "此桌面没有托盘图标：关闭后启动时窗口照常显示";

  // No host for the icon: no way to the notification area is offered, and
  // the close, set to go there, asks instead.
  EXPECT_TRUE(PageBecomes(view, "document.getElementById('btn-tray').hidden"));
  EXPECT_EQ("-|" + minimise_button +
                "|no tray setting|此桌面没有托盘图标，无法最小化到托盘。关闭时会先询问。|" +
                hidden_start,
            EvaluateScript(view, shown));
  const std::string close_point = EvaluateScript(
      view,
      "(() => { const r = document.getElementById('btn-close').getBoundingClientRect(); "
      "return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); })()");
  const auto space = close_point.find(' ');
  ASSERT_NE(std::string::npos, space) << close_point;
  win::RECT frame;
  ASSERT_TRUE(win::GetWindowRect(main->hwnd(), &frame));
  Xdotool("mousemove --sync " +
          Point(frame.left + std::stoi(close_point.substr(0, space)),
                frame.top + std::stoi(close_point.substr(space + 1))) +
          " click 1");
  ASSERT_TRUE(PageBecomes(view, "!document.getElementById('overlay').hidden"));
  EXPECT_EQ(ExpectedCloseButtons(), EvaluateScript(view, kCloseDialogButtons));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath(std::string("close-dialog-without-tray-") +
                                              (minimise ? "openbox" : "no-wm") + ".png")));
  Xdotool("key Escape");
  ASSERT_TRUE(PageBecomes(view, "document.getElementById('overlay').hidden"));
  EvaluateScript(view, "MainPage.showSection('settings'); true");
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath(std::string("settings-without-tray-") +
                                              (minimise ? "openbox" : "no-wm") + ".png")));

  // A panel comes: the notification area is offered from then on.
  auto watcher = std::make_unique<testing_support::FakeStatusNotifierWatcher>(bus.address());
  ASSERT_TRUE(watcher->WaitUntilOwned());
  EXPECT_TRUE(PageBecomes(view, "!document.getElementById('btn-tray').hidden", 30));
  EXPECT_EQ("tray|" + minimise_button + "|tray setting||关闭后启动时只在托盘中运行",
            EvaluateScript(view, shown));
  EvaluateScript(view, "document.getElementById('btn-close').click(); true");
  // Set to go to the notification area, the close goes there.
  EXPECT_TRUE(PumpUntil([&] { return !win::IsWindowVisible(main->hwnd()); }, 20s));

  // And the panel goes again: the window hidden there comes back, since
  // nothing there could bring it back any more.
  watcher.reset();
  EXPECT_TRUE(PumpUntil([&] { return win::IsWindowVisible(main->hwnd()); }, 30s))
      << "the window stayed hidden in a notification area that is gone";
  if (win::IsIconic(main->hwnd())) win::ShowWindow(main->hwnd(), win::SW_RESTORE);
  EXPECT_TRUE(PageBecomes(view, "document.getElementById('btn-tray').hidden", 30));
  EXPECT_EQ("-|" + minimise_button +
                "|no tray setting|此桌面没有托盘图标，无法最小化到托盘。关闭时会先询问。|" +
                hidden_start,
            EvaluateScript(view, shown));
  Close(main);
}

}  // namespace
}  // namespace client_test
