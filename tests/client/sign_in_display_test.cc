// Signing in with the client's real windows and pages against a stand-in
// portal on 127.0.0.1: the login window opened from the main page, a
// refusal and a sign-in, the login remembered and signed in again by itself
// at the next start; and a main window kept hidden at start that the
// notification-area icon brings back.
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/net/service_hosts.h"
#include "app/ui/login_window.h"
#include "app/ui/main_window.h"
#include "app/ui/splash_window.h"
#include "app/ui/tray_icon.h"
#include "platform/base/path_service.h"
#include "platform/cef/browser/cef_app.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "program/client_app_browser.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/client/client_page_driver.h"
#include "tests/client/dialog_answerer.h"
#include "tests/client/in_process_client.h"
#include "tests/client/own_main_window_test.h"
#include "tests/program/client_program.h"
#include "tests/support/http_test_server.h"
#include "tests/support/main_window_test_base.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"
#include "web/browser/tamblin_schemes.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

// What a user may type: a blank, '&', '=', '+', '|' (which separates the
// page's query from its body) and Chinese all have to reach the portal
// intact.
constexpr char kAccount[] = "风暴 玩家&1";
constexpr char kPassword[] = "p@ss=word+1|2";
constexpr char kExpectedForm[] =
    "username=%E9%A3%8E%E6%9A%B4%20%E7%8E%A9%E5%AE%B6%261&password=p%40ss%3Dword%2B1%7C2";
constexpr char kNickname[] = "坦布玩家";
constexpr char kRefusal[] = "密码错误，请重新输入";

WebKitWebView* MainPageView(CefRefPtr<CDuzeVuDuzazMainWindow> main) {
  CefRefPtr<CefBrowser> browser = main->GetPageBrowser();
  return browser ? browser->GetHost()->GetWebView() : nullptr;
}

// The script that fills the login form and submits it, as one step: the
// page reads the fields as the submission starts.
std::string SubmitLoginScript(bool remember) {
  return std::string(
             "(function () {"
             "  const $ = (id) => document.getElementById(id);"
             "  $('account').value = '") +
         kAccount + "'; $('password').value = '" + kPassword +
         "'; $('remember').checked = " + (remember ? "true" : "false") +
         "; $('btn-login').click(); })()";
}

testing_support::HttpReply SignInReply() {
  return testing_support::HttpReply::Ok(std::string("{\"ret\": 0, \"nickname\": \"") + kNickname +
                                        "\", \"uid\": 42}");
}

constexpr char kCaptionUser[] = "document.getElementById('login-name').textContent";

// Whether the main page's caption band names `name` as the user.
std::string CaptionNames(const std::string& name) {
  return std::string(kCaptionUser) + " === '" + name + "'";
}

// The login page once loaded and given the stored login, or null.
WebKitWebView* ReadyLoginPage(win::HWND login) {
  WebKitWebView* view = ViewInWindow(login);
  if (view == nullptr || !PageBecomes(view, "document.readyState === 'complete'")) return nullptr;
  // The stored login is asked for as the page starts, and fills the form
  // when it comes.
  PumpFor(500ms);
  return view;
}

class SignInTest : public OwnMainWindowTest {
 protected:
  void SetUp() override {
    LinkClientFilesInto(folders_.program());
    WriteSettings(true);
  }

  void WriteSettings(bool show_when_start) {
    mkdir((folders_.program() + "/config").c_str(), 0755);
    testing_support::WriteFile(
        folders_.SettingsFile(),
        std::string("{\"check_update_when_start\": false, \"show_when_start\": ") +
            (show_when_start ? "true" : "false") + "}");
  }

  // Made as the program makes it, centred and hidden until the splash ends.
  static CefRefPtr<CDuzeVuDuzazMainWindow> StartMainWindow() {
    CefRefPtr<CDuzeVuDuzazMainWindow> main = new CDuzeVuDuzazMainWindow();
    if (!testing_support::CreateMainWindowAsTheProgramDoes(main.get())) return nullptr;
    main->CenterWindow(nullptr);
    main->ShowWindow(win::SW_HIDE);
    return main;
  }

  static bool SplashEnded(CefRefPtr<CDuzeVuDuzazMainWindow> main) {
    CefRefPtr<CSplashWindow> splash = main->splash();
    return splash && splash->ended() && !win::IsWindow(splash->hwnd());
  }

  // The main window once the splash has shown it.
  static CefRefPtr<CDuzeVuDuzazMainWindow> ShownMainWindow() {
    CefRefPtr<CDuzeVuDuzazMainWindow> main = StartMainWindow();
    if (!main) return nullptr;
    PumpUntil([&] {
      return SplashEnded(main) && win::IsWindowVisible(main->hwnd()) && main->GetPageBrowser();
    });
    return win::IsWindowVisible(main->hwnd()) ? main : nullptr;
  }
};

// Opens the login window from the main page and signs in from it, once,
// with "remember" as given; the watchdog ends a window that stays.
std::unique_ptr<testing_support::ModalWatchdog> SignInFromTheMainPage(WebKitWebView* view,
                                                                      bool remember) {
  WorkInWindowOnceShown(CLoginWindow::kWidth, CLoginWindow::kHeight, [remember](win::HWND login) {
    WebKitWebView* login_view = ReadyLoginPage(login);
    if (login_view == nullptr) return;
    EvaluateScript(login_view, SubmitLoginScript(remember));
  });
  std::unique_ptr<testing_support::ModalWatchdog> watchdog = EndLoginWindowIfStuck();
  EvaluateScript(view, "document.getElementById('login-state').click()");
  return watchdog;
}

TEST_F(SignInTest, RefusalsAreShownASignInReachesTheMainPageAndIsOfferedAgainAtTheNextStart) {
  // Each answer the portal may give short of a sign-in, and what the window
  // says to it.
  const struct {
    const char* what;
    testing_support::HttpReply reply;
    std::string shown;
  } refusals[] = {
      {"refused with a reason",
       testing_support::HttpReply::Ok(std::string("{\"ret\": 3, \"msg\": \"") + kRefusal + "\"}"),
       kRefusal},
      {"refused without a reason", testing_support::HttpReply::Ok("{\"ret\": 1}"),
       "账号或密码错误"},
      {"an error page", testing_support::HttpReply::Status(502, "<html>Bad Gateway</html>"),
       "服务器出错，请稍后再试"},
      {"a sign-in's body with an error status",
       testing_support::HttpReply::Status(500, "{\"ret\":0}"), "服务器出错，请稍后再试"},
      {"a page that is no sign-in reply",
       testing_support::HttpReply::Ok("<html><h1>502 Bad Gateway</h1></html>"),
       "服务器返回的内容无法识别，请稍后再试"},
      {"an answer without end", testing_support::HttpReply::Endless(),
       "无法连接服务器，请检查网络后重试"},
      {"no answer at all", testing_support::HttpReply::Dropped(),
       "无法连接服务器，请检查网络后重试"},
  };
  for (const auto& refusal : refusals) portal_.QueueReply("/client/login", refusal.reply);
  portal_.QueueReply("/client/login", SignInReply());

  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PageBecomes(view, CaptionNames("未登录")));

  // The login window runs modally: the test works it from inside its loop.
  bool worked = false;
  std::vector<std::string> shown;
  bool owner_disabled = false;
  WorkInWindowOnceShown(CLoginWindow::kWidth, CLoginWindow::kHeight, [&](win::HWND login) {
    worked = true;
    owner_disabled = !win::IsWindowEnabled(main->hwnd());
    WebKitWebView* login_view = ReadyLoginPage(login);
    if (login_view == nullptr) return;
    const std::string error = "document.getElementById('login-error').textContent";
    for (size_t i = 0; i < std::size(refusals); ++i) {
      // The submission empties the message and disables the button at once;
      // the answer gives both back.
      EvaluateScript(login_view, SubmitLoginScript(false));
      PageBecomes(login_view,
                  "!document.getElementById('btn-login').disabled && " + error + " !== ''");
      shown.push_back(EvaluateScript(login_view, error));
      if (shown.size() == 1) {
        EXPECT_TRUE(SaveSnapshot(login_view, ArtifactPath("login-window-refused.png")));
      }
    }
    // The same window signs in at last; "remember" ticked.
    EvaluateScript(login_view, SubmitLoginScript(true));
  });
  std::unique_ptr<testing_support::ModalWatchdog> watchdog = EndLoginWindowIfStuck();
  EvaluateScript(view, "document.getElementById('login-state').click()");
  ASSERT_TRUE(PumpUntil([&] { return worked; }, 90s)) << "no login window came up";
  EXPECT_TRUE(owner_disabled);
  ASSERT_EQ(std::size(refusals), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(refusals[i].shown, shown[i]) << refusals[i].what;
  }

  // The portal heard the form as typed at each try, and nothing else.
  ASSERT_TRUE(PumpUntil([&] { return LoginRequests().size() > std::size(refusals); }, 30s));
  for (const auto& request : LoginRequests()) {
    EXPECT_EQ("POST", request.method);
    EXPECT_EQ(kExpectedForm, request.body);
    const std::string* type = request.FindHeader("Content-Type");
    ASSERT_NE(nullptr, type);
    EXPECT_NE(std::string::npos, type->find("application/x-www-form-urlencoded")) << *type;
  }

  // The sign-in reached the main page: its caption band names the user.
  EXPECT_TRUE(PageBecomes(view, CaptionNames(kNickname))) << EvaluateScript(view, kCaptionUser);
  EXPECT_TRUE(PumpUntil(
      [&] { return ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight) == nullptr; }));
  EXPECT_TRUE(win::IsWindowEnabled(main->hwnd()));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-signed-in.png")));
  EXPECT_FALSE(watchdog->fired());

  // Remembered, and neither text readable in the store.
  const std::string store = testing_support::ReadFile(folders_.LoginStoreFile());
  EXPECT_NE(std::string::npos, store.find("Check=1")) << store;
  EXPECT_EQ(std::string::npos, store.find("风暴")) << store;
  EXPECT_EQ(std::string::npos, store.find("p@ss")) << store;

  // The next start: the remembered login is offered and the login window
  // signs in by itself.
  Close(main);
  const size_t before = LoginRequests().size();
  // The portal takes its time, so that the window can be seen signing in.
  testing_support::HttpReply slow_success = SignInReply();
  slow_success.delay_ms = 3000;
  portal_.SetReply("/client/login", slow_success);
  bool auto_window_seen = false;
  bool splash_up_meanwhile = false;
  bool auto_filled = false;
  WorkInWindowOnceShown(CLoginWindow::kWidth, CLoginWindow::kHeight, [&](win::HWND login) {
    auto_window_seen = true;
    // Offered once the start-up is over, not over the splash.
    splash_up_meanwhile =
        ShownWindowOfSize(CSplashWindow::kWidth, CSplashWindow::kHeight) != nullptr;
    WebKitWebView* login_view = ViewInWindow(login);
    if (login_view == nullptr) return;
    // The window closes itself once signed in; the view must outlive the
    // questions asked of it.
    g_object_ref(login_view);
    auto_filled = PageBecomes(login_view,
                              "document.getElementById('account').value !== '' && "
                              "document.getElementById('remember').checked && "
                              "document.getElementById('btn-login').disabled",
                              20);
    if (auto_filled) SaveSnapshot(login_view, ArtifactPath("login-window-auto-login.png"));
    g_object_unref(login_view);
  });
  watchdog = EndLoginWindowIfStuck();
  CefRefPtr<CDuzeVuDuzazMainWindow> again = ShownMainWindow();
  ASSERT_TRUE(again);
  WebKitWebView* again_view = MainPageView(again);
  ASSERT_NE(again_view, nullptr);
  EXPECT_TRUE(PageBecomes(again_view, CaptionNames(kNickname)))
      << EvaluateScript(again_view, kCaptionUser);
  EXPECT_TRUE(auto_window_seen);
  EXPECT_FALSE(splash_up_meanwhile);
  EXPECT_TRUE(auto_filled) << "the login window did not sign in with the remembered login";
  ASSERT_EQ(before + 1, LoginRequests().size());
  EXPECT_EQ(kExpectedForm, LoginRequests().back().body);
  EXPECT_FALSE(watchdog->fired());
  watchdog.reset();
  Close(again);

  // The program itself, started again from that folder, does the same.
  const std::string program = program_test::MakeProgramFolder(folders_.program());
  ASSERT_FALSE(program.empty());
  const size_t before_program = LoginRequests().size();
  const pid_t client = program_test::Start(program);
  ASSERT_GT(client, 0);
  const bool signed_in = PumpUntil([&] { return LoginRequests().size() > before_program; }, 90s);
  // Still running: not a second instance that handed over and left.
  EXPECT_EQ(-1, program_test::WaitForExit(client, 0));
  program_test::Stop(client);
  ASSERT_TRUE(signed_in) << "the program started again never signed in by itself";
  EXPECT_EQ(kExpectedForm, LoginRequests().back().body);
}

// Signed in without "remember": the store is emptied and the next start
// offers nothing.
TEST_F(SignInTest, WithoutRememberTheNextStartSignsNobodyIn) {
  portal_.SetReply("/client/login", SignInReply());
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  std::unique_ptr<testing_support::ModalWatchdog> watchdog = SignInFromTheMainPage(view, false);
  EXPECT_TRUE(PageBecomes(view, CaptionNames(kNickname)));
  const std::string store = testing_support::ReadFile(folders_.LoginStoreFile());
  EXPECT_NE(std::string::npos, store.find("Check=0")) << store;
  Close(main);

  CefRefPtr<CDuzeVuDuzazMainWindow> again = ShownMainWindow();
  ASSERT_TRUE(again);
  WebKitWebView* again_view = MainPageView(again);
  ASSERT_NE(again_view, nullptr);
  // Past the moment the remembered login would have been offered.
  PumpFor(2s);
  EXPECT_EQ(nullptr, ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight));
  EXPECT_EQ("未登录", EvaluateScript(again_view, kCaptionUser));
  EXPECT_EQ(1u, LoginRequests().size());
  EXPECT_FALSE(watchdog->fired());
  watchdog.reset();
  Close(again);
}

// A login store that cannot be written (here a folder stands where the file
// would go): the sign-in goes on, and the login window says, before it
// goes, that the login was not remembered.
TEST_F(SignInTest, ALoginThatCannotBeRememberedIsSaidAndTheSignInGoesOn) {
  portal_.SetReply("/client/login", SignInReply());
  ASSERT_EQ(0, mkdir(folders_.LoginStoreFile().c_str(), 0700));
  testing_support::WriteFile(folders_.LoginStoreFile() + "/in-the-way", "x");
  DialogAnswerer answerer("btn-ok");
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  std::unique_ptr<testing_support::ModalWatchdog> watchdog = SignInFromTheMainPage(view, true);
  EXPECT_TRUE(PageBecomes(view, CaptionNames(kNickname))) << EvaluateScript(view, kCaptionUser);
  EXPECT_EQ(std::vector<std::string>{"已登录，但未能记住登录信息，请检查磁盘空间或文件权限。"},
            answerer.messages());
  EXPECT_FALSE(watchdog->fired());
  watchdog.reset();
  Close(main);
  testing_support::RemoveTree(folders_.LoginStoreFile());
}

// "show_when_start" false: the start ends with the window hidden, and the
// notification-area icon (on a session bus of the test's own, with a
// stand-in panel) brings it back.
TEST_F(SignInTest, HiddenAtStartTheNotificationAreaIconBringsTheWindowBack) {
  WriteSettings(false);
  testing_support::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
  testing_support::FakeStatusNotifierWatcher watcher(bus.address());
  ASSERT_TRUE(watcher.WaitUntilOwned());

  CefRefPtr<CDuzeVuDuzazMainWindow> main = StartMainWindow();
  ASSERT_TRUE(main);
  ASSERT_TRUE(PumpUntil(
      [&] { return SplashEnded(main) && main->GetPageBrowser() && !watcher.registered.empty(); }));
  ASSERT_NE(nullptr, main->tray_icon());
  const std::string item = main->tray_icon()->icon()->BusName();
  EXPECT_EQ(std::vector<std::string>{item}, watcher.registered);
  WebKitWebView* view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  // The page is told its settings all the same.
  EXPECT_TRUE(PageBecomes(view,
                          "document.getElementById('set-show_when_start') && "
                          "document.getElementById('set-show_when_start').checked === false"));
  EXPECT_FALSE(win::IsWindowVisible(main->hwnd()));

  g_dbus_connection_call(bus.connection(), item.c_str(), "/StatusNotifierItem",
                         "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 10, 10),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return win::IsWindowVisible(main->hwnd()); }, 30s));
  EXPECT_FALSE(win::IsIconic(main->hwnd()));
  Close(main);
}

}  // namespace
}  // namespace client_test
