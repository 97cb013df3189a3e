// Signing in with the client's real windows and pages against a stand-in
// portal on 127.0.0.1: the login window opened from the main page, a
// refusal and a sign-in, a slow sign-in shown and given up, the login
// remembered and signed in again by itself at the next start, and forgotten
// again from the signed-in name; a build without a portal or an update
// service saying so; and a main window kept hidden at start that the
// notification-area icon brings back.
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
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
#include "tests/support/json_text.h"
#include "tests/support/main_window_test_base.h"
#include "tests/support/modal_watchdog.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server_input.h"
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

// Works the login window once it is shown, with its view kept for the
// work, since the window may close itself meanwhile: once its page has
// loaded and been given the stored login when `ready`, else at once.
void WorkInLoginWindow(std::function<void(win::HWND, WebKitWebView*)> work, bool ready = true) {
  WorkInWindowOnceShown(CLoginWindow::kWidth, CLoginWindow::kHeight,
                        [work = std::move(work), ready](win::HWND login) {
                          WebKitWebView* view = ready ? ReadyLoginPage(login) : ViewInWindow(login);
                          if (view == nullptr) return;
                          g_object_ref(view);
                          work(login, view);
                          g_object_unref(view);
                        });
}

class SignInTest : public OwnMainWindowTest {
 protected:
  void SetUp() override {
    LinkClientFilesInto(folders_.program());
    WriteSettings(true);
  }

  void WriteSettings(bool show_when_start, bool check_update_when_start = false) {
    mkdir((folders_.program() + "/config").c_str(), 0755);
    testing_support::WriteFile(
        folders_.SettingsFile(),
        std::string("{\"check_update_when_start\": ") +
            (check_update_when_start ? "true" : "false") +
            ", \"show_when_start\": " + (show_when_start ? "true" : "false") + "}");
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

  // The login window gone, and nobody signed in; then the watchdog and the
  // main window go.
  static void ExpectNobodySignedInThenClose(
      CefRefPtr<CDuzeVuDuzazMainWindow> main, WebKitWebView* view,
      std::unique_ptr<testing_support::ModalWatchdog> watchdog) {
    EXPECT_TRUE(PumpUntil(
        [&] { return ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight) == nullptr; }));
    EXPECT_EQ("未登录", EvaluateScript(view, kCaptionUser));
    EXPECT_FALSE(watchdog->fired());
    watchdog.reset();
    Close(main);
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

  // The program itself, started again from that folder, offers the
  // remembered login by itself too; it trusts only the system's store, which
  // knows nothing of the tests' authority, so it is pointed at a portal over
  // plain HTTP, which it must send nothing: its login window comes up, and
  // the password stays home.
  const std::string program = program_test::MakeProgramFolder(folders_.program());
  ASSERT_FALSE(program.empty());
  testing_support::HttpTestServer plain_portal;
  plain_portal.SetReply("/client/login", SignInReply());
  const pid_t client = [&] {
    testing_support::ScopedEnvVar plain(kServiceHostOverrideVariable, plain_portal.HostAndPort());
    return program_test::Start(program);
  }();
  ASSERT_GT(client, 0);
  const std::string its_login_window = "xdotool search --onlyvisible --pid " +
                                       std::to_string(client) +
                                       " --name '^登录$' 2>/dev/null || true";
  const bool offered =
      PumpUntil([&] { return !testing_support::RunCommand(its_login_window).empty(); }, 90s);
  // Past the moment the remembered login would have gone out.
  PumpFor(5s);
  // Still running: not a second instance that handed over and left.
  EXPECT_EQ(-1, program_test::WaitForExit(client, 0));
  program_test::Stop(client);
  EXPECT_TRUE(offered) << "the program started again never offered the remembered login";
  EXPECT_EQ(0u, plain_portal.connection_count())
      << "the remembered login went to a portal over plain HTTP";
}

// A portal named over plain HTTP (as TAMBLIN_SERVICE_HOST=host:port names
// it) is sent no password: neither the one remembered, at the start, nor
// one typed. The login window says why, and nobody is signed in.
TEST_F(SignInTest, APortalOverPlainHttpIsSentNoPasswordRememberedOrTyped) {
  portal_.SetReply("/client/login", SignInReply());
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  std::unique_ptr<testing_support::ModalWatchdog> watchdog =
      SignInFromTheMainPage(MainPageView(main), true);
  ASSERT_TRUE(PageBecomes(MainPageView(main), CaptionNames(kNickname)));
  watchdog.reset();
  Close(main);

  testing_support::HttpTestServer plain;
  plain.SetReply("/client/login", SignInReply());
  testing_support::ScopedEnvVar plain_portal(kServiceHostOverrideVariable, plain.HostAndPort());
  const std::string error = "document.getElementById('login-error').textContent";
  std::string remembered;
  std::string typed;
  WorkInLoginWindow(
      [&](win::HWND login, WebKitWebView* login_view) {
        // The remembered login is tried by itself as the page starts.
        PageBecomes(login_view, error + " !== ''", 30);
        remembered = EvaluateScript(login_view, error);
        SaveSnapshot(login_view, ArtifactPath("login-window-plain-http-portal.png"));
        EvaluateScript(login_view, "document.getElementById('login-error').textContent = ''");
        EvaluateScript(login_view, SubmitLoginScript(false));
        PageBecomes(login_view,
                    "!document.getElementById('btn-login').disabled && " + error + " !== ''", 30);
        typed = EvaluateScript(login_view, error);
        testing_support::Xdotool("key Escape");
        PumpUntil([&] { return !win::IsWindow(login); }, 20s);
      },
      false);
  watchdog = EndLoginWindowIfStuck();
  main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !typed.empty(); }, 90s)) << "no login window came up";
  const std::string refused = "登录服务器未使用加密连接，无法登录。";
  EXPECT_EQ(refused, remembered);
  EXPECT_EQ(refused, typed);
  EXPECT_EQ(0u, plain.connection_count());
  ExpectNobodySignedInThenClose(main, view, std::move(watchdog));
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

// A login store the client may not use (a folder, a link to a remembered
// login elsewhere, a file far larger than a store): the login window says
// so once as it opens, with "remember" off, and the sign-in goes on without
// a word more; what is there is left as it was.
TEST_F(SignInTest, ALoginStoreTheClientMayNotUseIsSaidOnceAndLeftAlone) {
  portal_.SetReply("/client/login", SignInReply());
  const std::string store = folders_.LoginStoreFile();
  const std::string target = folders_.program() + "/dotfiles-LocalInfo.ini";
  const std::string remembered = "[Guest]\nCheck=0\nKey=old-secret\n";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a folder",
       [&] {
         ASSERT_EQ(0, mkdir(store.c_str(), 0700));
         testing_support::WriteFile(store + "/in-the-way", "x");
       }},
      {"a link",
       [&] {
         testing_support::WriteFile(target, remembered);
         ASSERT_EQ(0, symlink(target.c_str(), store.c_str()));
       }},
      {"a file far too large",
       [&] {
         testing_support::WriteFile(store, remembered);
         ASSERT_EQ(0, truncate(store.c_str(), 100 << 20));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::RemoveTree(store);
    unlink(target.c_str());
    c.make();
    struct stat before;
    ASSERT_EQ(0, lstat(store.c_str(), &before));
    DialogAnswerer answerer("btn-ok");
    CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
    ASSERT_TRUE(main);
    WebKitWebView* view = MainPageView(main);
    ASSERT_NE(view, nullptr);
    std::string said;
    std::string remember;
    WorkInWindowOnceShown(CLoginWindow::kWidth, CLoginWindow::kHeight, [&](win::HWND login) {
      WebKitWebView* login_view = ReadyLoginPage(login);
      if (login_view == nullptr) return;
      PageBecomes(login_view, "document.getElementById('login-error').textContent !== ''");
      said = EvaluateScript(login_view, "document.getElementById('login-error').textContent");
      remember = EvaluateScript(login_view,
                                "String(document.getElementById('remember').checked) + ' ' + "
                                "String(document.getElementById('remember').disabled)");
      EvaluateScript(login_view, SubmitLoginScript(true));
    });
    std::unique_ptr<testing_support::ModalWatchdog> watchdog = EndLoginWindowIfStuck();
    EvaluateScript(view, "document.getElementById('login-state').click()");
    EXPECT_TRUE(PageBecomes(view, CaptionNames(kNickname))) << EvaluateScript(view, kCaptionUser);
    EXPECT_NE(std::string::npos, said.find(store)) << said;
    EXPECT_NE(std::string::npos, said.find("无法在这里记住或清除登录信息")) << said;
    EXPECT_EQ("false true", remember);
    EXPECT_EQ(std::vector<std::string>{}, answerer.messages());
    EXPECT_FALSE(watchdog->fired());
    watchdog.reset();
    Close(main);
    struct stat after;
    ASSERT_EQ(0, lstat(store.c_str(), &after));
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_size, after.st_size);
    if (S_ISLNK(after.st_mode)) {
      EXPECT_EQ(remembered, testing_support::ReadFile(target));
    }
  }
  testing_support::RemoveTree(store);
  unlink(target.c_str());
}

// The login window's form as a player sees it: the signing-in line, the
// sign-in button, the cancel button, whether the fields take keys, and the
// message line.
constexpr char kLoginFormState[] = R"JS((function () {
  const $ = (id) => document.getElementById(id);
  const shown = (id) => !!$(id) && !$(id).hidden;
  return [shown('login-status') ? $('login-status').innerText.trim() : '-',
          $('btn-login').disabled ? 'login off' : 'login on',
          shown('btn-cancel') ? 'cancel' : '-',
          $('account').disabled && $('password').disabled ? 'form held' : 'form open',
          $('login-error').textContent].join('|');
})())JS";

constexpr char kSigningIn[] = "正在登录，请稍候…|login off|cancel|form held|";
constexpr char kCancelled[] = "-|login on|-|form open|已取消登录。";

// A portal that holds its answer: the window says that it is signing in,
// with the form held and a way out. Escape and the cancel button each end
// the wait, the answer that comes afterwards is not taken for a sign-in,
// and the next try signs in.
TEST_F(SignInTest, ASlowSignInSaysSoAndThePlayerCanEndTheWait) {
  // Long enough that a loaded machine still gives up before the answer.
  constexpr int kHeldMs = 10000;
  testing_support::HttpReply held = SignInReply();
  held.delay_ms = kHeldMs;
  const char* const ways[] = {"Escape", "the cancel button"};
  for (size_t i = 0; i < std::size(ways); ++i) portal_.QueueReply("/client/login", held);
  portal_.QueueReply("/client/login", SignInReply());

  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = MainPageView(main);
  ASSERT_NE(view, nullptr);

  struct Seen {
    std::string waiting;
    std::string ended;
    // The window, and what it says, once the held answer has come.
    bool open_after_answer = false;
    std::string after_answer;
  };
  std::vector<Seen> seen;
  bool worked = false;
  WorkInWindowOnceShown(CLoginWindow::kWidth, CLoginWindow::kHeight, [&](win::HWND login) {
    worked = true;
    WebKitWebView* login_view = ReadyLoginPage(login);
    if (login_view == nullptr) return;
    // A broken cancel may close the window; the view must outlive the
    // questions asked of it.
    g_object_ref(login_view);
    for (const char* way : ways) {
      Seen now;
      EvaluateScript(login_view, SubmitLoginScript(false));
      PageBecomes(login_view, std::string(kLoginFormState) + " === '" + kSigningIn + "'", 30);
      now.waiting = EvaluateScript(login_view, kLoginFormState);
      if (seen.empty()) SaveSnapshot(login_view, ArtifactPath("login-window-signing-in.png"));
      if (std::string(way) == "Escape") {
        testing_support::Xdotool("key Escape");
      } else {
        EvaluateScript(login_view, "document.getElementById('btn-cancel').click()");
      }
      PageBecomes(login_view, std::string(kLoginFormState) + " === '" + kCancelled + "'", 30);
      now.ended = win::IsWindow(login) ? EvaluateScript(login_view, kLoginFormState) : "closed";
      // Past the moment the portal answers the try that was given up.
      PumpFor(std::chrono::milliseconds(kHeldMs + 1500));
      now.open_after_answer = win::IsWindow(login);
      if (now.open_after_answer) now.after_answer = EvaluateScript(login_view, kLoginFormState);
      seen.push_back(now);
      if (!now.open_after_answer) break;
    }
    // The next try is answered at once and signs in.
    if (win::IsWindow(login)) EvaluateScript(login_view, SubmitLoginScript(false));
    g_object_unref(login_view);
  });
  std::unique_ptr<testing_support::ModalWatchdog> watchdog = EndLoginWindowIfStuck();
  EvaluateScript(view, "document.getElementById('login-state').click()");
  ASSERT_TRUE(PumpUntil([&] { return worked; }, 90s)) << "no login window came up";
  // Each way tried, unless an answer closed the window before it.
  EXPECT_EQ(std::size(ways), seen.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(ways[i]);
    EXPECT_EQ(kSigningIn, seen[i].waiting);
    EXPECT_EQ(kCancelled, seen[i].ended);
    EXPECT_TRUE(seen[i].open_after_answer) << "the answer to a cancelled try signed in";
    EXPECT_EQ(kCancelled, seen[i].after_answer);
  }
  EXPECT_TRUE(PageBecomes(view, CaptionNames(kNickname))) << EvaluateScript(view, kCaptionUser);
  EXPECT_EQ(std::size(ways) + 1, LoginRequests().size());
  EXPECT_FALSE(watchdog->fired());
  watchdog.reset();
  Close(main);
}

// A build with the placeholder addresses has neither a sign-in nor an
// update service: a remembered login (from a build that had one) opens no
// login window at start, the login window says so from the start and asks
// nobody, and the update switch is shown off, out of reach, with the
// reason, while the settings file keeps its value for a build that has the
// service.
TEST_F(SignInTest, ABuildWithoutItsServicesSaysSoAtSignInAndAtTheUpdateSwitch) {
  testing_support::ScopedEnvVar services(kServiceHostOverrideVariable, nullptr);
  if (GetServiceHosts().sign_in_service_configured() ||
      GetServiceHosts().update_service_configured()) {
    GTEST_SKIP() << "this build names its services";
  }
  WriteSettings(true, true);
  testing_support::WriteFile(folders_.LoginStoreFile(), "[Guest]\nCheck=1\n");
  // A login window at start would hold the test in its loop: one that comes
  // before the test opens its own is noted and ended. The flags outlive the
  // test, as the watch may.
  auto opened_at_start = std::make_shared<bool>(false);
  auto asked_for = std::make_shared<bool>(false);
  WorkInWindowOnceShown(
      CLoginWindow::kWidth, CLoginWindow::kHeight,
      [opened_at_start, asked_for](win::HWND login) {
        if (*asked_for) return;
        *opened_at_start = true;
        win::DestroyWindow(login);
      },
      30s);
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  // Past the moment the remembered login would have been offered.
  PumpFor(2s);
  EXPECT_FALSE(*opened_at_start) << "a login window that cannot sign in came up at start";

  const std::string update_switch = R"JS((function () {
    const on = document.getElementById('set-check_update_when_start');
    const why = document.getElementById('set-check_update_when_start-missing');
    if (!on) return 'none';
    return [on.checked ? 'on' : 'off', on.disabled ? 'fixed' : 'switchable',
            why ? why.textContent : ''].join('|');
  })())JS";
  EvaluateScript(view, "document.getElementById('tab-settings').click()");
  EXPECT_TRUE(PageBecomes(view, update_switch + " === 'off|fixed|此版本没有提供更新服务'", 30))
      << EvaluateScript(view, update_switch);
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("settings-without-update-service.png")));
  // Another setting saved: the update setting stays as the file had it.
  EvaluateScript(view,
                 "document.getElementById('set-x64client').click();"
                 "document.getElementById('settings-apply').click()");
  Json::Value saved;
  EXPECT_TRUE(PumpUntil([&] {
    saved = testing_support::ParseJson(testing_support::ReadFile(folders_.SettingsFile()));
    return saved.isObject() && saved["x64client"].isBool() && saved["x64client"].asBool();
  })) << testing_support::ReadFile(folders_.SettingsFile());
  EXPECT_EQ(Json::Value(true), saved["check_update_when_start"]);

  std::string at_open;
  std::string after_enter;
  WorkInLoginWindow([&](win::HWND login, WebKitWebView* login_view) {
    at_open = EvaluateScript(login_view, kLoginFormState);
    SaveSnapshot(login_view, ArtifactPath("login-window-no-service.png"));
    // Only a page that knows it has no portal is typed into: any other
    // would send the form towards the placeholder's host.
    if (at_open.find("此版本没有提供登录服务") != std::string::npos) {
      testing_support::Xdotool("type --delay 30 player1");
      testing_support::Xdotool("key Tab");
      testing_support::Xdotool("type --delay 30 secret9");
      testing_support::Xdotool("key Return");
      PumpFor(500ms);
      after_enter = EvaluateScript(login_view, kLoginFormState);
    }
    testing_support::Xdotool("key Escape");
    PumpUntil([&] { return !win::IsWindow(login); }, 20s);
  });
  std::unique_ptr<testing_support::ModalWatchdog> watchdog = EndLoginWindowIfStuck();
  *asked_for = true;
  EvaluateScript(view, "document.getElementById('login-state').click()");
  const std::string no_service = "-|login off|-|form open|此版本没有提供登录服务，无法登录。";
  EXPECT_TRUE(PumpUntil([&] { return !at_open.empty(); }, 90s)) << "no login window came up";
  EXPECT_EQ(no_service, at_open);
  EXPECT_EQ(no_service, after_enter);
  ExpectNobodySignedInThenClose(main, view, std::move(watchdog));
}

// The value of `key` in the login store's text; "(none)" without the line.
std::string StoreValue(const std::string& store, const std::string& key) {
  const std::string line = "\n" + key + "=";
  const size_t at = ("\n" + store).find(line);
  if (at == std::string::npos) return "(none)";
  const size_t start = at + line.size() - 1;
  const size_t end = store.find_first_of("\r\n", start);
  return store.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Remembered, the login signs in by itself at every start; the signed-in
// name brings the login window back with the box ticked. Unticking empties
// the store there and then (a store that cannot be written says so and
// keeps the box ticked), the portal is not asked again, and the next start
// signs nobody in.
TEST_F(SignInTest, ARememberedLoginIsForgottenFromTheSignedInName) {
  portal_.SetReply("/client/login", SignInReply());
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  std::unique_ptr<testing_support::ModalWatchdog> watchdog = SignInFromTheMainPage(view, true);
  ASSERT_TRUE(PageBecomes(view, CaptionNames(kNickname)));
  EXPECT_FALSE(watchdog->fired());
  watchdog.reset();
  Close(main);

  // The next start signs in by itself.
  watchdog = EndLoginWindowIfStuck();
  main = ShownMainWindow();
  ASSERT_TRUE(main);
  view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PageBecomes(view, CaptionNames(kNickname)));
  ASSERT_TRUE(PumpUntil(
      [&] { return ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight) == nullptr; }));
  EXPECT_FALSE(watchdog->fired());
  watchdog.reset();
  ASSERT_EQ(2u, LoginRequests().size());
  const std::string store = folders_.LoginStoreFile();
  ASSERT_EQ("1", StoreValue(testing_support::ReadFile(store), "Check"));

  const std::string remember_state = R"JS((function () {
    const $ = (id) => document.getElementById(id);
    return [$('account').value, $('password').value ? 'password' : 'no password',
            $('remember').checked ? 'ticked' : 'unticked',
            $('remember').disabled ? 'busy' : 'ready', $('login-error').textContent].join('|');
  })())JS";
  std::string offered;
  std::string not_written;
  std::string forgotten;
  bool stayed_without_signing_in = false;
  WorkInLoginWindow([&](win::HWND login, WebKitWebView* login_view) {
    offered = EvaluateScript(login_view, remember_state);
    PumpFor(1s);
    stayed_without_signing_in = win::IsWindow(login);
    // First with a folder where the store's file goes: nothing can be
    // written there.
    const std::string kept_aside = store + ".kept";
    rename(store.c_str(), kept_aside.c_str());
    mkdir(store.c_str(), 0700);
    testing_support::WriteFile(store + "/in-the-way", "x");
    EvaluateScript(login_view, "document.getElementById('remember').click()");
    PageBecomes(login_view, remember_state + ".endsWith('权限。')", 30);
    not_written = EvaluateScript(login_view, remember_state);
    testing_support::RemoveTree(store);
    rename(kept_aside.c_str(), store.c_str());
    // Then as it is.
    EvaluateScript(login_view, "document.getElementById('remember').click()");
    PageBecomes(login_view, remember_state + ".endsWith('不会自动登录。')", 30);
    forgotten = EvaluateScript(login_view, remember_state);
    SaveSnapshot(login_view, ArtifactPath("login-window-login-forgotten.png"));
    testing_support::Xdotool("key Escape");
    PumpUntil([&] { return !win::IsWindow(login); }, 20s);
  });
  watchdog = EndLoginWindowIfStuck();
  EvaluateScript(view, "document.getElementById('login-state').click()");
  ASSERT_TRUE(PumpUntil([&] { return !offered.empty(); }, 90s))
      << "the signed-in name did not bring the login window back";
  EXPECT_TRUE(PumpUntil(
      [&] { return ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight) == nullptr; }));
  EXPECT_EQ(std::string(kAccount) + "|password|ticked|ready|", offered);
  EXPECT_TRUE(stayed_without_signing_in);
  EXPECT_EQ(std::string(kAccount) +
                "|password|ticked|ready|未能清除已记住的登录信息，请检查磁盘空间或文件权限。",
            not_written);
  EXPECT_EQ(std::string(kAccount) +
                "|no password|unticked|ready|已清除记住的登录信息，下次启动不会自动登录。",
            forgotten);
  const std::string stored = testing_support::ReadFile(store);
  EXPECT_EQ("0", StoreValue(stored, "Check")) << stored;
  EXPECT_EQ("", StoreValue(stored, "Door")) << stored;
  EXPECT_EQ("", StoreValue(stored, "Key2")) << stored;
  // Still signed in, and the portal was not asked again.
  EXPECT_EQ(kNickname, EvaluateScript(view, kCaptionUser));
  EXPECT_EQ(2u, LoginRequests().size());
  EXPECT_FALSE(watchdog->fired());
  watchdog.reset();
  Close(main);

  // The next start signs nobody in.
  main = ShownMainWindow();
  ASSERT_TRUE(main);
  view = MainPageView(main);
  ASSERT_NE(view, nullptr);
  PumpFor(2s);
  EXPECT_EQ(nullptr, ShownWindowOfSize(CLoginWindow::kWidth, CLoginWindow::kHeight));
  EXPECT_EQ("未登录", EvaluateScript(view, kCaptionUser));
  EXPECT_EQ(2u, LoginRequests().size());
  Close(main);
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
