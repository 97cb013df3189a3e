// The client's main road with its real windows and pages: the splash comes
// and goes, the main window lists the replays the game wrote, shows a
// replay's match, renames and deletes replays, and keeps its settings.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/net/service_hosts.h"
#include "app/ui/main_window.h"
#include "app/ui/splash_window.h"
#include "foundation/directory_tree.h"
#include "foundation/open_url.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/cef/browser/cef_app.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "tests/client/client_page_driver.h"
#include "tests/client/in_process_client.h"
#include "tests/client/dialog_answerer.h"
#include "tests/client/web_processes.h"
#include "tests/support/http_test_server.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server_input.h"
#include "program/client_app_browser.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;

const char* const kReplays[] = {"SilverCity1_85267", "HanamuraSL1_89566", "VolskayaFoundry1_77548"};

std::string SettingsFile() { return base::GetExecutableDirectory() + "/config/HosSetting.tbcfg"; }

// The program's state as it starts, made once: the game's replays in the
// Wine prefix, a settings file the client cannot read, the page bundle and
// the web-process module beside the program.
class MainRoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("USER", "tester", 1);
    setenv("TZ", "UTC0", 1);
    ASSERT_EQ(0u, CreateDirectoryTree(ReplayFolder()));
    for (const char* name : kReplays) {
      const std::string from = testing_support::SharedReplaysDir() + "/" + name + ".StormReplay";
      testing_support::WriteFile(ReplayFolder() + "/" + name + ".StormReplay",
                                 testing_support::ReadFile(from));
    }
    ASSERT_EQ(0u, CreateDirectoryTree(base::GetExecutableDirectory() + "/config"));
    testing_support::WriteFile(SettingsFile(), kCorruptSettings);
    app_ = StartClientProgram();
    ASSERT_TRUE(app_);
  }

  // The suites after this one find the account folder as this one found it:
  // empty (the binary runs in shards, each a different mix of suites).
  static void TearDownTestSuite() {
    for (const std::string& name : testing_support::FolderNames(ReplayFolder())) {
      unlink((ReplayFolder() + "/" + name).c_str());
    }
  }

  // The main window once the start-up has shown it; whether a splash was
  // seen on the way.
  static CefRefPtr<CDuzeVuDuzazMainWindow> WaitForMainWindow(
      const std::function<CefRefPtr<CDuzeVuDuzazMainWindow>()>& window, bool* splash_seen) {
    *splash_seen = false;
    PumpUntil([&] {
      CefRefPtr<CDuzeVuDuzazMainWindow> main = window();
      if (!main) return false;
      CefRefPtr<CSplashWindow> splash = main->splash();
      if (splash && win::IsWindowVisible(splash->hwnd())) *splash_seen = true;
      return win::IsWindowVisible(main->hwnd()) && main->GetPageBrowser();
    });
    return window();
  }

  // The start-up's main window while it is open; else a new one, as the
  // next start makes it.
  static CefRefPtr<CDuzeVuDuzazMainWindow> OpenMainWindow() {
    // The start-up makes its window from the loop: a second one made
    // before it would share the program's one replay watch with it.
    PumpUntil([] { return app_->main_window() != nullptr; });
    CefRefPtr<CDuzeVuDuzazMainWindow> main = app_->main_window();
    if (main && win::IsWindow(main->hwnd())) return main;
    return CreateMainWindow();
  }

  // The main window once shown, opened first when none is.
  static CefRefPtr<CDuzeVuDuzazMainWindow> ShownMainWindow() {
    CefRefPtr<CDuzeVuDuzazMainWindow> main = OpenMainWindow();
    if (!main) return nullptr;
    bool splash_seen = false;
    return WaitForMainWindow([&] { return main; }, &splash_seen);
  }

  // A main window of its own, made as the next start makes it: the
  // start-up's window (or what an earlier test made of it) goes first.
  static CefRefPtr<CDuzeVuDuzazMainWindow> FreshMainWindow() {
    PumpUntil([] { return app_->main_window() != nullptr; });
    CefRefPtr<CDuzeVuDuzazMainWindow> start = app_->main_window();
    if (start && win::IsWindow(start->hwnd())) {
      // Past its splash first, as a user would close it.
      bool splash_seen = false;
      WaitForMainWindow([&] { return start; }, &splash_seen);
      win::DestroyWindow(start->hwnd());
      PumpUntil([&] { return !start->GetPageBrowser(); }, 30s);
      testing_support::ProgramLoopEndsWithin(20000);
    }
    CefRefPtr<CDuzeVuDuzazMainWindow> main = CreateMainWindow();
    if (!main) return nullptr;
    main->ShowWindow(win::SW_HIDE);
    bool splash_seen = false;
    return WaitForMainWindow([&] { return main; }, &splash_seen);
  }

  // The game's replays as at the first start, and nothing else.
  static void ResetReplayFolder() {
    for (const std::string& name : testing_support::FolderNames(ReplayFolder())) {
      unlink((ReplayFolder() + "/" + name).c_str());
    }
    for (const char* name : kReplays) {
      const std::string from = testing_support::SharedReplaysDir() + "/" + name + ".StormReplay";
      testing_support::WriteFile(ReplayFolder() + "/" + name + ".StormReplay",
                                 testing_support::ReadFile(from));
    }
  }

  static WebKitWebView* ViewOf(CefRefPtr<CDuzeVuDuzazMainWindow> window) {
    CefRefPtr<CefBrowser> browser = window->GetPageBrowser();
    return browser ? browser->GetHost()->GetWebView() : nullptr;
  }

  // The shown main window (into *main) and its view once the list has rows;
  // null, with a failure, when either never comes.
  static WebKitWebView* ListingView(CefRefPtr<CDuzeVuDuzazMainWindow>* main) {
    *main = ShownMainWindow();
    WebKitWebView* view = *main ? ViewOf(*main) : nullptr;
    if (view == nullptr ||
        !PageBecomes(view, "document.querySelectorAll('#replay-list .row').length > 0")) {
      ADD_FAILURE() << "no main page listing replays";
      return nullptr;
    }
    return view;
  }

  static constexpr char kCorruptSettings[] = "{\"game_path\": \"C:/Games\", oops";
  static CefRefPtr<client_app> app_;
};

CefRefPtr<client_app> MainRoadTest::app_;

TEST_F(MainRoadTest, SplashThenTheReplaysTheirMatchesRenameDeleteAndSettings) {
  ResetReplayFolder();
  ASSERT_TRUE(PumpUntil([] { return app_->main_window() != nullptr; }));
  CefRefPtr<CDuzeVuDuzazMainWindow> start = app_->main_window();
  const bool still_starting = win::IsWindow(start->hwnd()) && !win::IsWindowVisible(start->hwnd());
  if (!still_starting) {
    // An earlier test took the start-up's window; this start is the next
    // one, with the settings file as unreadable as at the first.
    if (win::IsWindow(start->hwnd())) {
      win::DestroyWindow(start->hwnd());
      PumpUntil([&] { return !start->GetPageBrowser(); }, 30s);
      testing_support::ProgramLoopEndsWithin(20000);
    }
    testing_support::WriteFile(SettingsFile(), kCorruptSettings);
    start = CreateMainWindow();
    ASSERT_TRUE(start);
    start->ShowWindow(win::SW_HIDE);
  }
  bool splash_seen = false;
  CefRefPtr<CDuzeVuDuzazMainWindow> main = WaitForMainWindow([&] { return start; }, &splash_seen);
  ASSERT_TRUE(main);
  ASSERT_TRUE(win::IsWindowVisible(main->hwnd())) << "the start-up never showed the main window";
  EXPECT_TRUE(splash_seen);
  CefRefPtr<CSplashWindow> splash = main->splash();
  EXPECT_TRUE(PumpUntil(
      [&] {
        return !splash || !win::IsWindow(splash->hwnd()) || !win::IsWindowVisible(splash->hwnd());
      },
      20s))
      << "the splash stayed";
  win::RECT rect;
  ASSERT_TRUE(win::GetWindowRect(main->hwnd(), &rect));
  EXPECT_EQ(1210, rect.right - rect.left);
  EXPECT_EQ(732, rect.bottom - rect.top);

  WebKitWebView* view = ViewOf(main);
  ASSERT_NE(view, nullptr);

  // The list holds the game's replays, each row with its map once read.
  ASSERT_TRUE(PageBecomes(view, "document.querySelectorAll('#replay-list .row').length === 3"))
      << EvaluateScript(view, "document.getElementById('replay-list').innerText");
  ASSERT_TRUE(
      PageBecomes(view, "document.querySelectorAll('#replay-list .row-map.pending').length === 0"));
  const std::string list = EvaluateScript(view, "document.getElementById('replay-list').innerText");
  for (const char* name : kReplays) EXPECT_NE(std::string::npos, list.find(name)) << list;
  EXPECT_NE(std::string::npos, list.find("Silver City")) << list;

  // The corrupt settings file is still there, word for word, and the page
  // says it could not be read.
  EXPECT_EQ(kCorruptSettings, testing_support::ReadFile(SettingsFile()));
  EXPECT_TRUE(PageBecomes(view, "!document.getElementById('settings-warning').hidden"));

  // A replay's match.
  EvaluateScript(view,
                 "document.querySelector('#replay-list .row[data-path*=\"SilverCity\"]').click()");
  ASSERT_TRUE(
      PageBecomes(view,
                  "document.querySelector('#detail .banner-map') && "
                  "document.querySelector('#detail .banner-map').innerText === 'Silver City'"));
  const std::string detail = EvaluateScript(view, "document.getElementById('detail').innerText");
  for (const char* player : {"thePatriarch", "Superfly", "Wit"}) {
    EXPECT_NE(std::string::npos, detail.find(player)) << detail;
  }
  EXPECT_NE(std::string::npos, detail.find("2.54.1.85267")) << detail;
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-details.png")));

  // Rename through the page's own dialog.
  const std::string old_path = ReplayFolder() + "/SilverCity1_85267.StormReplay";
  const std::string new_path = ReplayFolder() + "/银色城市 决赛.StormReplay";
  EvaluateScript(view, R"JS(
    [...document.querySelectorAll('#detail .detail-actions button')]
        .find(b => b.innerText.includes('重命名')).click())JS");
  ASSERT_TRUE(PageBecomes(view, "document.querySelector('#overlay input')"));
  EvaluateScript(view, R"JS(
    (function () {
      const input = document.querySelector('#overlay input');
      input.value = '银色城市 决赛';
      input.dispatchEvent(new Event('input'));
      [...document.querySelectorAll('#overlay button')].find(b => b.innerText.includes('重命名')).click();
    })())JS");
  ASSERT_TRUE(PumpUntil([&] { return base::PathExists(new_path); }, 30s))
      << "the file was not renamed";
  EXPECT_FALSE(base::PathExists(old_path));
  EXPECT_TRUE(PageBecomes(
      view, "document.getElementById('replay-list').innerText.includes('银色城市 决赛')"));

  // Delete, confirmed in the page's dialog.
  const std::string doomed = ReplayFolder() + "/HanamuraSL1_89566.StormReplay";
  EvaluateScript(view,
                 "document.querySelector('#replay-list .row[data-path*=\"HanamuraSL\"]').click()");
  ASSERT_TRUE(PageBecomes(
      view, "document.getElementById('detail').innerText.includes('HanamuraSL1_89566')"));
  EvaluateScript(view, R"JS(
    [...document.querySelectorAll('#detail .detail-actions button')]
        .find(b => b.innerText.includes('删除')).click())JS");
  ASSERT_TRUE(PageBecomes(view, "document.querySelector('#overlay button.danger')"));
  EvaluateScript(view, R"JS(
    [...document.querySelectorAll('#overlay button')].find(b => b.innerText.includes('删除')).click())JS");
  ASSERT_TRUE(PumpUntil([&] { return !base::PathExists(doomed); }, 30s))
      << "the file was not deleted";
  EXPECT_TRUE(PageBecomes(view, "document.querySelectorAll('#replay-list .row').length === 2"));

  // Settings: saved from the form, they replace the unreadable file. The
  // save leaves the (empty) game folder as it was: it is simply saved, with
  // no word about the folder and no dialog window.
  DialogAnswerer answerer("btn-ok");
  EvaluateScript(view, "document.getElementById('tab-settings').click()");
  ASSERT_TRUE(PageBecomes(view, "!document.getElementById('section-settings').hidden"));
  EvaluateScript(view, R"JS(
    (function () {
      const box = document.getElementById('set-x64client');
      box.checked = true;
      box.dispatchEvent(new Event('change'));
      document.getElementById('settings-apply').click();
    })())JS");
  ASSERT_TRUE(PumpUntil(
      [&] {
        return testing_support::ReadFile(SettingsFile()).find("\"x64client\" : true") !=
               std::string::npos;
      },
      30s))
      << testing_support::ReadFile(SettingsFile());
  EXPECT_TRUE(
      PageBecomes(view, "document.getElementById('toasts').innerText.includes('设置已保存')", 10));
  PumpFor(1s);
  EXPECT_TRUE(answerer.messages().empty());
  EXPECT_EQ("false", EvaluateScript(view,
                                    "String(!!document.querySelector('#overlay:not([hidden]) "
                                    ".tb-dialog'))"));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-settings.png")));

  // The main road again, as at the next start: the settings are those saved.
  const win::HWND old_window = main->hwnd();
  win::DestroyWindow(old_window);
  PumpUntil([&] { return !main->GetPageBrowser(); }, 30s);
  // That was the program's last window: its loop ends.
  EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
  CefRefPtr<CDuzeVuDuzazMainWindow> again = CreateMainWindow();
  ASSERT_TRUE(again);
  again->ShowWindow(win::SW_HIDE);
  bool splash_again = false;
  ASSERT_TRUE(WaitForMainWindow([&] { return again; }, &splash_again));
  ASSERT_TRUE(win::IsWindowVisible(again->hwnd()));
  WebKitWebView* second_view = ViewOf(again);
  ASSERT_NE(second_view, nullptr);
  EvaluateScript(second_view, "document.getElementById('tab-settings').click()");
  EXPECT_TRUE(
      PageBecomes(second_view, "document.getElementById('set-x64client').checked === true"));
  EXPECT_TRUE(PageBecomes(second_view, "document.getElementById('settings-warning').hidden"));
  EXPECT_TRUE(
      PageBecomes(second_view, "document.querySelectorAll('#replay-list .row').length === 2"));
  EXPECT_TRUE(SaveSnapshot(second_view, ArtifactPath("main-page-after-restart.png")));
  win::DestroyWindow(again->hwnd());
  PumpUntil([&] { return !again->GetPageBrowser(); }, 30s);
  EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
}

// A save the settings file cannot take (here a folder stands where the file
// was) is said to have failed, in words, and the form keeps the change as
// still to be saved; once the file can be written, the same click saves it.
TEST_F(MainRoadTest, ASettingsSaveThatFailsIsSaidAndTheFormKeepsTheChange) {
  const std::string before = testing_support::ReadFile(SettingsFile());
  CefRefPtr<CDuzeVuDuzazMainWindow> main = FreshMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = ViewOf(main);
  ASSERT_NE(view, nullptr);
  EvaluateScript(view, "document.getElementById('tab-settings').click()");
  ASSERT_TRUE(PageBecomes(view, "!document.getElementById('section-settings').hidden"));
  ASSERT_TRUE(PageBecomes(view, "document.getElementById('settings-dirty').hidden"));
  const std::string settings = testing_support::ReadFile(SettingsFile());
  ASSERT_EQ(0, unlink(SettingsFile().c_str()));
  ASSERT_EQ(0, mkdir(SettingsFile().c_str(), 0700));
  testing_support::WriteFile(SettingsFile() + "/in-the-way", "x");

  const std::string flip_and_save = R"JS(
    (function () {
      const box = document.getElementById('set-x64client');
      box.checked = !box.checked;
      box.dispatchEvent(new Event('change'));
      window.wanted = box.checked;
      document.getElementById('settings-apply').click();
    })())JS";
  const std::string toasts = "document.getElementById('toasts').innerText";
  EvaluateScript(view, flip_and_save);
  EXPECT_TRUE(PageBecomes(view, toasts + ".includes('设置保存失败，请检查磁盘空间或文件权限。')"))
      << EvaluateScript(view, toasts);
  EXPECT_EQ(std::string::npos, EvaluateScript(view, toasts).find("设置已保存"))
      << EvaluateScript(view, toasts);
  // Still the user's change, still marked unsaved, and the save offered again.
  EXPECT_EQ("true", EvaluateScript(view,
                                   "String(document.getElementById('set-x64client').checked "
                                   "=== window.wanted)"));
  EXPECT_TRUE(PageBecomes(view,
                          "!document.getElementById('settings-dirty').hidden && "
                          "!document.getElementById('settings-apply').disabled"));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-settings-not-saved.png")));

  // Room again: the same change is saved by the same button.
  testing_support::RemoveTree(SettingsFile());
  testing_support::WriteFile(SettingsFile(), settings);
  EvaluateScript(view, "document.getElementById('settings-apply').click()");
  EXPECT_TRUE(PageBecomes(view, toasts + ".includes('设置已保存')"))
      << EvaluateScript(view, toasts);
  EXPECT_TRUE(PageBecomes(view, "document.getElementById('settings-dirty').hidden"));
  EXPECT_NE(settings, testing_support::ReadFile(SettingsFile()));

  win::DestroyWindow(main->hwnd());
  PumpUntil([&] { return !main->GetPageBrowser(); }, 30s);
  EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
  testing_support::WriteFile(SettingsFile(), before);
}

// A page's confirm() and prompt() answered through the client's own dialog
// pages, with the asking window brought back and disabled while they are up.
// The main page's alert() is its own: a notice in the page, which goes on.
TEST_F(MainRoadTest, PageDialogsAnswerThroughTheClientsDialogWindows) {
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = ViewOf(main);
  ASSERT_NE(view, nullptr);
  const win::HWND owner = main->hwnd();

  const struct {
    const char* script;
    const char* button;
    const char* answer;
  } cases[] = {
      {"confirm('删除这个录像？')", "btn-ok", "true"},
      {"confirm('删除这个录像？')", "btn-cancel", "false"},
      {"prompt('新的名称', '旧的名称')", "btn-ok", "暂未实现，如有需要请先设计"},
      {"String(prompt('新的名称', '旧的名称'))", "btn-cancel", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    bool owner_was_disabled = false;
    DialogAnswerer answerer(c.button, [&] { owner_was_disabled = !win::IsWindowEnabled(owner); });
    EXPECT_EQ(c.answer, EvaluateScript(view, c.script));
    EXPECT_EQ(1u, answerer.messages().size());
    // Nothing typed would reach the page, so nothing is offered to type in.
    EXPECT_EQ(std::vector<int>{0}, answerer.text_fields());
    EXPECT_TRUE(owner_was_disabled);
    EXPECT_TRUE(win::IsWindowEnabled(owner));
  }
  {
    DialogAnswerer answerer("btn-ok", [] {});
    EXPECT_EQ("undefined", EvaluateScript(view, "String(alert('已完成'))"));
    EXPECT_TRUE(PageBecomes(view,
                            "document.querySelector('#overlay:not([hidden]) .tb-dialog')."
                            "innerText.includes('已完成')",
                            10));
    EXPECT_TRUE(answerer.messages().empty());
    EXPECT_TRUE(win::IsWindowEnabled(owner));
    EvaluateScript(view,
                   "[...document.querySelectorAll('#overlay button')].find((b) => "
                   "b.innerText.trim() === '确定').click()");
  }
  // A window the page asks for opens nothing here; its address goes to the
  // user's browser.
  std::vector<std::string> opened;
  SetUriLauncherForTesting([&](const std::string& uri) {
    opened.push_back(uri);
    return true;
  });
  const int before = static_cast<int>(g_list_length(gtk_window_list_toplevels()));
  EXPECT_EQ("null",
            EvaluateScript(view, "String(window.open('https://example.invalid/', '_blank'))"));
  EXPECT_EQ(before, static_cast<int>(g_list_length(gtk_window_list_toplevels())));
  EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }, 10s));
  EXPECT_EQ(std::vector<std::string>{"https://example.invalid/"}, opened);
  SetUriLauncherForTesting(nullptr);

  // A dialog over a window the user cannot see would hold its page for
  // ever: the window comes back before the dialog shows.
  for (const int put_away : {win::SW_MINIMIZE, win::SW_HIDE}) {
    SCOPED_TRACE(put_away);
    win::ShowWindow(owner, put_away);
    ASSERT_TRUE(win::IsIconic(owner) || !win::IsWindowVisible(owner));
    bool back_when_shown = false;
    DialogAnswerer answerer(
        "btn-ok", [&] { back_when_shown = win::IsWindowVisible(owner) && !win::IsIconic(owner); });
    EXPECT_EQ("true", EvaluateScript(view, "confirm('删除这个录像？')"));
    EXPECT_EQ(1u, answerer.messages().size());
    EXPECT_TRUE(back_when_shown);
  }
}

// The page's web process killed from outside, as the system would on a
// crash or a lack of memory: the page loads again, fresh, and works.
TEST_F(MainRoadTest, APageWhoseWebProcessIsKilledComesBack) {
  CefRefPtr<CDuzeVuDuzazMainWindow> main;
  WebKitWebView* view = ListingView(&main);
  ASSERT_NE(view, nullptr);
  const std::string page = webkit_web_view_get_uri(view);
  ASSERT_EQ("true", EvaluateScript(view, "window.fromBeforeTheEnd = true"));

  const std::vector<pid_t> processes = WebProcesses();
  ASSERT_FALSE(processes.empty()) << "no web process of this program found";
  for (const pid_t pid : processes) ASSERT_EQ(0, kill(pid, SIGKILL)) << pid;

  EXPECT_TRUE(PageBecomes(view,
                          "!window.fromBeforeTheEnd && "
                          "document.querySelectorAll('#replay-list .row').length > 0",
                          30));
  EXPECT_EQ(page, webkit_web_view_get_uri(view));
  EXPECT_TRUE(win::IsWindowVisible(main->hwnd()));
}

// A remote page, in a frame of the main page or in place of it after a
// navigation, gets no bridge: what it tries to delete stays, and it finds
// neither `app` nor `tbQuery`.
TEST_F(MainRoadTest, RemotePagesReachNothingOfTheClient) {
  CefRefPtr<CDuzeVuDuzazMainWindow> main;
  WebKitWebView* view = ListingView(&main);
  ASSERT_NE(view, nullptr);
  const std::string page = webkit_web_view_get_uri(view);
  const std::string victim = ReplayFolder() + "/victim.StormReplay";
  testing_support::WriteFile(victim, "a replay a remote page wants gone");

  testing_support::HttpTestServer remote;
  remote.SetReply("/remote.html", testing_support::HttpReply::Ok(R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
var seen = [typeof app, typeof tbQuery, typeof tbQueryCancel].join();
try {
  app.sendMessage('tb.action.delete_local_video', [decodeURIComponent(location.hash.substring(1))]);
} catch (e) {}
try {
  tbQuery({ request: 'postFile', onSuccess: function () {}, onFailure: function () {} });
} catch (e) {}
document.title = 'seen ' + seen;
if (window.parent !== window) window.parent.postMessage(seen, '*');
</script></body></html>)HTML"));
  const std::string remote_page = remote.Url("/remote.html") + "#" + victim;

  // A remote frame inside the main page.
  EvaluateScript(view,
                 "window.addEventListener('message', function (e) { window.framedSaw = "
                 "String(e.data); }); var f = document.createElement('iframe'); f.src = '" +
                     remote_page + "'; document.body.appendChild(f); true");
  ASSERT_TRUE(PageBecomes(view, "window.framedSaw !== undefined", 30));
  EXPECT_EQ("undefined,undefined,undefined", EvaluateScript(view, "window.framedSaw"));

  // The main page sent away to the remote page.
  EvaluateScript(view, "location.href = '" + remote_page + "'; true");
  ASSERT_TRUE(PumpUntil([&] {
    const char* title = webkit_web_view_get_title(view);
    return title && std::string(title).rfind("seen ", 0) == 0;
  }));
  EXPECT_STREQ("seen undefined,undefined,undefined", webkit_web_view_get_title(view));
  PumpFor(500ms);
  EXPECT_TRUE(base::PathExists(victim));

  // Back to the client's own page, without the victim.
  ASSERT_EQ(0, unlink(victim.c_str()));
  webkit_web_view_load_uri(view, page.c_str());
  EXPECT_TRUE(PageBecomes(view,
                          "document.querySelectorAll('#replay-list .row').length > 0 && "
                          "!document.getElementById('replay-list').innerText.includes('victim')",
                          30));
}

// What the application object makes once the web context is ready: the
// main window on the main page, hidden until the splash has ended and
// centred on the screen.
TEST_F(MainRoadTest, TheApplicationMakesTheMainWindowHiddenAndCentred) {
  CefRefPtr<client_app> app = new client_app();
  app->OnContextInitialized();
  CefRefPtr<CDuzeVuDuzazMainWindow> main = app->main_window();
  ASSERT_TRUE(main);
  ASSERT_TRUE(win::IsWindow(main->hwnd()));
  EXPECT_FALSE(win::IsWindowVisible(main->hwnd()));
  EXPECT_EQ(CDuzeVuDuzazMainWindow::kPageUrl, main->page_url());
  win::RECT rect;
  win::RECT screen;
  ASSERT_TRUE(win::GetWindowRect(main->hwnd(), &rect));
  ASSERT_TRUE(win::GetWindowRect(win::GetDesktopWindow(), &screen));
  EXPECT_EQ(1210, rect.right - rect.left);
  EXPECT_EQ(732, rect.bottom - rect.top);
  EXPECT_NEAR((screen.left + screen.right) / 2, (rect.left + rect.right) / 2, 1);
  EXPECT_NEAR((screen.top + screen.bottom) / 2, (rect.top + rect.bottom) / 2, 1);

  // Its splash is up and hands over in the end, as at every start.
  CefRefPtr<CSplashWindow> splash = main->splash();
  ASSERT_TRUE(splash);
  EXPECT_TRUE(win::IsWindowVisible(splash->hwnd()));
  EXPECT_TRUE(PumpUntil([&] { return splash->ended(); }, 60s));
  win::DestroyWindow(main->hwnd());
}

// The settings page's browse button opens GTK's folder chooser over the main
// window, where the user types a folder; the game folder field gets it.
TEST_F(MainRoadTest, BrowseButtonFillsTheGameFolderThroughTheFolderChooser) {
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = ViewOf(main);
  ASSERT_NE(view, nullptr);
  testing_support::TempDir games;
  const std::string folder = games.Child("Heroes of the Storm");
  ASSERT_EQ(0, mkdir(folder.c_str(), 0755));

  EvaluateScript(view, "document.getElementById('tab-settings').click()");
  ASSERT_TRUE(PageBecomes(view, "!document.getElementById('section-settings').hidden"));
  const bool folder_named =
      !EvaluateScript(view, "document.getElementById('set-game_path').value").empty();
  EvaluateScript(view, R"JS(
    document.getElementById('set-game_path').closest('.path-control').querySelector('button')
        .click())JS");
  auto find_chooser = []() -> GtkWidget* {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
      if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
        found = GTK_WIDGET(item->data);
      }
    }
    g_list_free(windows);
    return found;
  };
  GtkWidget* chooser = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (chooser = find_chooser()) != nullptr; }, 30s));
  EXPECT_EQ(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
            gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)));
  GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(chooser));
  ASSERT_NE(nullptr, owner);
  EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(view), GTK_WIDGET(owner)));
  // Opened where the game is likely, the prefix's dot-folders in view.
  EXPECT_TRUE(gtk_file_chooser_get_show_hidden(GTK_FILE_CHOOSER(chooser)));
  if (!folder_named) {
    const std::string drive_c = std::string(getenv("WINEPREFIX")) + "/drive_c";
    EXPECT_TRUE(PumpUntil(
        [&] {
          gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
          const bool there = current != nullptr && drive_c == current;
          g_free(current);
          return there;
        },
        10s));
  }

  // As a user would: the location entry, a folder, Enter.
  testing_support::Xdotool("search --sync --onlyvisible --name '" +
                           std::string(gtk_window_get_title(GTK_WINDOW(chooser))) +
                           "' windowfocus --sync");
  PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(chooser)); }, 5s);
  testing_support::Xdotool("key --clearmodifiers ctrl+l");
  testing_support::Xdotool("type --delay 20 '" + folder + "'");
  PumpFor(300ms);
  testing_support::Xdotool("key Return");
  EXPECT_TRUE(PumpUntil([&] { return find_chooser() == nullptr; }, 30s));
  EXPECT_TRUE(
      PageBecomes(view, "document.getElementById('set-game_path').value === '" + folder + "'"))
      << EvaluateScript(view, "document.getElementById('set-game_path').value");
}

// Damaged replays in the account folder, newer than the sound ones: the
// archive library hangs, aborts or reads out of bounds on them, in its
// worker. The client stays up, chooses the newest replay it can read, lists
// each damaged one with its failure in plain words, and offers neither play
// nor upload for it. The next start reads them after the others, so that
// the one that holds the worker up for its whole time limit holds up no
// other row.
TEST_F(MainRoadTest, DamagedReplaysAreListedWithTheirFailureBesideTheOthers) {
  // A start of this test's own, after the files are there: whatever window
  // runs (the program's own start-up's, when this test comes first) goes.
  ASSERT_TRUE(PumpUntil([] { return app_->main_window() != nullptr; }, 20s));
  CefRefPtr<CDuzeVuDuzazMainWindow> running = ShownMainWindow();
  ASSERT_TRUE(running);
  CefRefPtr<CSplashWindow> splash = running->splash();
  PumpUntil([&] { return !splash || !win::IsWindow(splash->hwnd()); }, 20s);
  win::DestroyWindow(running->hwnd());
  PumpUntil([&] { return !running->GetPageBrowser(); });
  ASSERT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
  const char* const damaged[] = {
      "HanamuraSL1_89566-bzip2-loop",
      "MissingWorkSetSlotId1-table-assert",
      "CustomBattlefieldofEternity1_65006-bit-read",
  };
  std::vector<std::string> added;
  added.push_back(ReplayFolder() + "/LostCavernTeamAllLeft1.StormReplay");
  testing_support::WriteFile(added.back(),
                             testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                       "/LostCavernTeamAllLeft1.StormReplay"));
  // The list's times count whole seconds: the damaged files come a second later.
  PumpFor(1100ms);
  for (const char* name : damaged) {
    added.push_back(ReplayFolder() + "/" + name + ".StormReplay");
    testing_support::WriteFile(
        added.back(), testing_support::ReadFile(testing_support::SharedReplaysDir() + "/damaged/" +
                                                name + ".StormReplay"));
  }

  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = ViewOf(main);
  ASSERT_NE(view, nullptr);

  const std::string row = "document.querySelector('#replay-list .row[data-path*=\"";
  const std::string is_damaged = "(r) => /-(bzip2-loop|table-assert|bit-read)\\./.test(r.path)";
  const std::string newest_sound =
      "MainPage.state.order.find((r) => !(" + is_damaged + ")(r)).path";
  ASSERT_TRUE(PageBecomes(view, "MainPage.state.order.length >= 4"));
  // Newest first: the damaged files head the list.
  EXPECT_EQ("true", EvaluateScript(
                        view, "String(MainPage.state.order.slice(0, 3).every(" + is_damaged + "))"))
      << EvaluateScript(view, "MainPage.state.order.map((r) => r.title + ' ' + r.date).join()");
  for (const char* name : damaged) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(PageBecomes(view, row + name + "\"]') && " + row + name +
                                      "\"]').innerText.includes('无法读取录像信息')"))
        << EvaluateScript(view, "document.getElementById('replay-list').innerText");
  }
  // Every other row has its map, and the newest of them is the one chosen.
  EXPECT_TRUE(PageBecomes(view,
                          "[...document.querySelectorAll('#replay-list .row')].every(r => "
                          "r.dataset.path.match(/-(bzip2-loop|table-assert|bit-read)\\./) || "
                          "!r.querySelector('.row-map.pending'))"))
      << EvaluateScript(view, "document.getElementById('replay-list').innerText");
  EXPECT_TRUE(PageBecomes(view, "MainPage.state.selected === " + newest_sound))
      << EvaluateScript(view, "MainPage.state.selected");

  EvaluateScript(view, row + damaged[0] + "\"]').click()");
  EXPECT_TRUE(PageBecomes(
      view, "document.getElementById('detail').innerText.includes('录像文件已损坏或不完整')"))
      << EvaluateScript(view, "document.getElementById('detail').innerText");
  EXPECT_EQ("错误信息：解析录像文件出错：2",
            EvaluateScript(view, "document.querySelector('#detail .detail-error-code').innerText"));
  EXPECT_EQ("播放录像:off,重命名:on,上传:off,删除:on",
            EvaluateScript(view,
                           "[...document.querySelectorAll('#detail .detail-actions button')].map("
                           "(b) => b.innerText.trim() + (b.disabled ? ':off' : ':on')).join()"));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-damaged-replay-selected.png")));

  EvaluateScript(view, row + "LostCavern\"]').click()");
  ASSERT_TRUE(
      PageBecomes(view,
                  "document.querySelector('#detail .banner-map') && "
                  "document.querySelector('#detail .banner-map').innerText === 'Lost Cavern'"));
  const std::string detail = EvaluateScript(view, "document.getElementById('detail').innerText");
  for (const char* player : {"Cyrbot", "lavakill"}) {
    EXPECT_NE(std::string::npos, detail.find(player)) << detail;
  }
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-damaged-replays.png")));

  // The next start: the files that failed come marked, the newest sound
  // replay is chosen at once, and every sound row is filled while the file
  // that hangs the archive library is still waiting its turn.
  win::DestroyWindow(main->hwnd());
  PumpUntil([&] { return !main->GetPageBrowser(); });
  ASSERT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
  main = ShownMainWindow();
  ASSERT_TRUE(main);
  view = ViewOf(main);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(PageBecomes(view, "MainPage.state.order.length >= 4"));
  EXPECT_EQ("3", EvaluateScript(view,
                                "String(MainPage.state.rows.filter((r) => "
                                "r.failedBefore).length)"));
  EXPECT_EQ("true",
            EvaluateScript(view, "String(MainPage.state.selected === " + newest_sound + ")"));
  EXPECT_TRUE(PageBecomes(
      view, "MainPage.state.rows.every((r) => (" + is_damaged + ")(r) || MainPage.isFilled(r))"))
      << EvaluateScript(view, "MainPage.state.rows.map((r) => r.title + ':' + r.status).join()");
  EXPECT_NE("error", EvaluateScript(view,
                                    "MainPage.state.rows.find((r) => r.path.includes('bzip2-loop'))"
                                    ".status"))
      << "the damaged file that hangs the reader was read before the sound ones";
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-damaged-replays-next-start.png")));

  win::DestroyWindow(main->hwnd());
  PumpUntil([&] { return !main->GetPageBrowser(); });
  EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
  for (const std::string& path : added) unlink(path.c_str());
}

// Both menus and the login window with their real pages, opened as a user
// opens them.
TEST_F(MainRoadTest, TheMenusAndTheLoginWindowWorkWithTheirPages) {
  CefRefPtr<CDuzeVuDuzazMainWindow> main = ShownMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = ViewOf(main);
  ASSERT_NE(view, nullptr);
  // The replays in front, whatever tab an earlier test left open.
  EvaluateScript(view, "document.getElementById('tab-replays').click()");
  ASSERT_TRUE(PageBecomes(view, "document.getElementById('section-settings').hidden"));

  // The window shows the program's icon, the picture beside the program
  // that the notification area shows too.
  GdkPixbuf* window_icon = gtk_window_get_icon(win::GetGtkWindow(main->hwnd()));
  ASSERT_NE(nullptr, window_icon);
  GdkPixbuf* program_icon = LoadProgramIcon();
  ASSERT_NE(nullptr, program_icon) << base::GetExecutableDirectory() << "/tamblin.png";
  EXPECT_EQ(gdk_pixbuf_get_width(program_icon), gdk_pixbuf_get_width(window_icon));
  const gsize icon_bytes = gdk_pixbuf_get_byte_length(program_icon);
  EXPECT_TRUE(icon_bytes == gdk_pixbuf_get_byte_length(window_icon) &&
              memcmp(gdk_pixbuf_read_pixels(program_icon), gdk_pixbuf_read_pixels(window_icon),
                     icon_bytes) == 0);
  g_object_unref(program_icon);

  // The pointer rests on the menu button, as a user's does before pressing
  // it: no desktop tooltip comes, which, a window of its own above every
  // other, would stay over the drop-down's first entries.
  win::RECT frame;
  ASSERT_TRUE(win::GetWindowRect(main->hwnd(), &frame));
  const std::string button_centre = EvaluateScript(
      view,
      "(() => { const r = document.getElementById('btn-menu').getBoundingClientRect(); "
      "return Math.round(r.left + r.width / 2) + ' ' + Math.round(r.top + r.height / 2); "
      "})()");
  const auto space = button_centre.find(' ');
  ASSERT_NE(std::string::npos, space) << button_centre;
  const int x = frame.left + std::stoi(button_centre.substr(0, space));
  const int y = frame.top + std::stoi(button_centre.substr(space + 1));
  testing_support::Xdotool("mousemove --sync " + std::to_string(x - 3) + " " + std::to_string(y));
  testing_support::Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
  const auto shown_tooltips = [] {
    std::string shown;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
      GtkWidget* window = GTK_WIDGET(item->data);
      if (gtk_window_get_type_hint(GTK_WINDOW(window)) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
          gtk_widget_get_mapped(window)) {
        shown += "a tooltip; ";
      }
    }
    g_list_free(windows);
    return shown;
  };
  PumpFor(2s);
  EXPECT_EQ("", shown_tooltips());
  // The button's name shows in the page instead.
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-menu-button-name.png")));
  testing_support::Xdotool("mousemove --sync " + std::to_string(frame.left + 600) + " " +
                           std::to_string(frame.top + 400));

  // The page's menu button opens the drop-down menu under it; its "设置"
  // shows the settings.
  EvaluateScript(view, "document.getElementById('btn-menu').click()");
  ASSERT_TRUE(PumpUntil(
      [&] { return main->drop_menu() && win::IsWindowVisible(main->drop_menu()->hwnd()); }, 20s));
  WebKitWebView* drop_view = ViewInWindow(main->drop_menu()->hwnd());
  ASSERT_NE(drop_view, nullptr);
  ASSERT_TRUE(PageBecomes(drop_view, "document.querySelectorAll('.menu-item').length === 8"));
  EXPECT_TRUE(SaveSnapshot(drop_view, ArtifactPath("drop-down-menu.png")));
  EvaluateScript(drop_view, "document.querySelector('[data-action=menu_options]').click()");
  EXPECT_TRUE(PageBecomes(view, "!document.getElementById('section-settings').hidden"));
  EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(main->drop_menu()->hwnd()); }, 10s));

  // 论坛 and 风暴坦布社区 both open the community's pages in the user's browser.
  std::vector<std::string> opened;
  SetUriLauncherForTesting([&](const std::string& uri) {
    opened.push_back(uri);
    return true;
  });
  const auto choose_in_menu = [&](const std::string& action) {
    const size_t before = opened.size();
    EvaluateScript(view, "document.getElementById('btn-menu').click()");
    ASSERT_TRUE(PumpUntil(
        [&] { return main->drop_menu() && win::IsWindowVisible(main->drop_menu()->hwnd()); }, 20s));
    drop_view = ViewInWindow(main->drop_menu()->hwnd());
    ASSERT_NE(drop_view, nullptr);
    ASSERT_TRUE(PageBecomes(drop_view, "document.querySelectorAll('.menu-item').length === 8"));
    EvaluateScript(drop_view, "document.querySelector('[data-action=" + action + "]').click()");
    EXPECT_TRUE(PumpUntil([&] { return opened.size() > before; }, 10s));
    EXPECT_TRUE(PumpUntil([&] { return !win::IsWindow(main->drop_menu()->hwnd()); }, 10s));
  };
  for (const char* action : {"menu_strom_tamblin", "menu_bbs"}) {
    SCOPED_TRACE(action);
    choose_in_menu(action);
  }
  ASSERT_EQ(2u, opened.size());
  EXPECT_EQ(GetServiceHosts().community_url, opened[0]);
  EXPECT_EQ(opened[0], opened[1]);
  EXPECT_EQ("", EvaluateScript(view, "document.getElementById('toasts').innerText"));
  const std::string notice = "document.querySelector('#overlay:not([hidden]) .tb-dialog-body')";
  EXPECT_EQ("null", EvaluateScript(view, "String(" + notice + ")"));

  // A desktop without a program for web addresses: each of the menu's
  // addresses says so in the main page's notice, naming the address.
  SetUriLauncherForTesting([&](const std::string& uri) {
    opened.push_back(uri);
    return false;
  });
  const std::string portal_url = GetServiceHosts().portal_url;
  const std::string community = GetServiceHosts().community_url;
  const struct {
    const char* action;
    const std::string& address;
  } unopened[] = {{"menu_tamblin", portal_url},
                  {"menu_strom_tamblin", community},
                  {"menu_bbs", community},
                  {"menu_feedback", portal_url},
                  {"menu_help", community}};
  for (const auto& c : unopened) {
    SCOPED_TRACE(c.action);
    choose_in_menu(c.action);
    EXPECT_EQ(c.address, opened.back());
    EXPECT_TRUE(PageBecomes(view,
                            notice + " && " + notice + ".innerText.includes('无法打开网页') && " +
                                notice + ".innerText.includes('" + c.address + "')",
                            20))
        << EvaluateScript(view, "document.body.innerText");
    EvaluateScript(view,
                   "[...document.querySelectorAll('#overlay button')].find((b) => "
                   "b.innerText.trim() === '确定').click()");
    EXPECT_TRUE(PageBecomes(view, "document.getElementById('overlay').hidden"));
  }
  SetUriLauncherForTesting(nullptr);

  // The notification-area menu, opened as a right click on the icon opens it.
  ASSERT_NE(nullptr, main->tray_icon());
  main->tray_icon()->ShowTrayMenu();
  CSysTrayMenuWindow* tray_menu = main->tray_icon()->menu();
  ASSERT_NE(nullptr, tray_menu);
  WebKitWebView* tray_view = ViewInWindow(tray_menu->hwnd());
  ASSERT_NE(tray_view, nullptr);
  ASSERT_TRUE(PageBecomes(tray_view, "document.querySelectorAll('.menu-item').length === 8"));
  EXPECT_TRUE(SaveSnapshot(tray_view, ArtifactPath("notification-area-menu.png")));
  EvaluateScript(tray_view, "document.querySelector('[data-action=menu_showhide_main]').click()");
  // No notification area on the test's server: the window is minimised, not
  // hidden where nothing could reach it.
  EXPECT_TRUE(PumpUntil([&] { return win::IsIconic(main->hwnd()); }, 10s));
  win::ShowWindow(main->hwnd(), win::SW_RESTORE);

  // The login window, from the page's login state, runs modally: the test
  // works it from inside its loop.
  std::string login_error;
  bool login_snapshot = false;
  bool login_seen = false;
  // Polls from the loop that runs: once the window is up, that is the login
  // window's own loop, which the work below must run inside.
  int polls_left = 600;
  std::function<void()> work_login;
  work_login = [&] {
    const win::HWND login = ShownWindowOfSize(371, 386);
    if (login == nullptr) {
      if (--polls_left > 0) {
        CefPostDelayedTask(TID_UI, NewCefRunnableFunction(work_login), 100);
      }
      return;
    }
    login_seen = true;
    WebKitWebView* login_view = ViewInWindow(login);
    if (login_view == nullptr ||
        !PageBecomes(login_view, "document.getElementById('account') !== null")) {
      win::DestroyWindow(login);
      return;
    }
    // A sign-in without a password asks for it and sends nothing.
    EvaluateScript(login_view, R"JS(
                  document.getElementById('account').value = '玩家一号';
                  document.getElementById('password').value = '';
                  document.getElementById('btn-login').click())JS");
    PageBecomes(login_view, "document.getElementById('login-error').textContent !== ''");
    login_error = EvaluateScript(login_view, "document.getElementById('login-error').textContent");
    login_snapshot = SaveSnapshot(login_view, ArtifactPath("login-window.png"));
    EvaluateScript(login_view, "document.getElementById('btn-close').click()");
    PumpUntil([&] { return !win::IsWindow(login); }, 20s);
    if (win::IsWindow(login)) win::DestroyWindow(login);
  };
  CefPostTask(TID_UI, NewCefRunnableFunction(work_login));
  // A portal to sign in at (never reached: the form is not sent without a
  // password); a build without one says only that.
  testing_support::ScopedEnvVar portal(kServiceHostOverrideVariable, "127.0.0.1:9");
  EvaluateScript(view, "document.getElementById('login-state').click()");
  EXPECT_TRUE(PumpUntil([&] { return login_seen && ShownWindowOfSize(371, 386) == nullptr; }, 60s));
  EXPECT_TRUE(login_snapshot);
  // Without a password nothing is sent anywhere; the page says what is missing.
  EXPECT_EQ("请输入账号和密码", login_error);
  EXPECT_TRUE(win::IsWindowEnabled(main->hwnd()));
}

TEST_F(MainRoadTest, PlayWithoutGameIsAnsweredAndNewReplaysAppear) {
  testing_support::TempDir tools;
  const std::string record = tools.Child("wine-record");
  testing_support::WriteFile(tools.Child("wine"),
                             "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n");
  ASSERT_EQ(0, chmod(tools.Child("wine").c_str(), 0755));
  setenv("WINE", tools.Child("wine").c_str(), 1);
  const std::string replay = ReplayFolder() + "/PlayMe 89566.StormReplay";
  testing_support::WriteFile(replay, testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                               "/HanamuraSL1_89566.StormReplay"));

  // Its own window: the list and the watch are then this test's, whatever
  // an earlier test did with the start-up's window.
  CefRefPtr<CDuzeVuDuzazMainWindow> main = FreshMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = ViewOf(main);
  ASSERT_NE(view, nullptr);
  const std::string row = "document.querySelector('#replay-list .row[data-path*=\"";
  const std::string play_button =
      "[...document.querySelectorAll('#detail button')].find(b => "
      "b.innerText.includes('播放录像'))";
  ASSERT_TRUE(PageBecomes(view, row + "PlayMe\"]') !== null"));
  EvaluateScript(view, row + "PlayMe\"]').click()");
  ASSERT_TRUE(PageBecomes(view, "!!" + play_button));

  // No game anywhere: the page says so in its own words.
  EvaluateScript(view, play_button + ".click()");
  EXPECT_TRUE(PageBecomes(view, "document.body.innerText.includes('没有找到游戏安装路径')", 20))
      << EvaluateScript(view, "document.body.innerText");
  EXPECT_FALSE(base::PathExists(record));

  // A replay the game writes while the client runs joins the list; a game
  // against computer players, written just before it, is not announced.
  EvaluateScript(view, R"JS(
      window.announced = [];
      const announce = MainPage.onReplayAdded;
      MainPage.onReplayAdded = (path) => { window.announced.push(path); announce(path); };)JS");
  const std::string against_computers = ReplayFolder() + "/2026-12-12 人机.StormReplay";
  testing_support::WriteFile(against_computers,
                             testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                       "/AIDragonShire1_75589.StormReplay"));
  const std::string written = ReplayFolder() + "/2026-12-12 新录像.StormReplay";
  testing_support::WriteFile(written,
                             testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                       "/SilverCity1_85267.StormReplay"));
  EXPECT_TRUE(PageBecomes(view, row + "新录像\"]') !== null", 20))
      << EvaluateScript(view, "document.getElementById('replay-list').innerText");
  // The folder is watched on one thread, in the order of the writes: the
  // earlier file was decided on before the later one was announced.
  EXPECT_EQ(written, EvaluateScript(view, "window.announced.join('|')"));
  EXPECT_EQ("false", EvaluateScript(view, row + "人机\"]') !== null"));

  win::DestroyWindow(main->hwnd());
  PumpUntil([&] { return !main->GetPageBrowser(); });
  EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
  unlink(written.c_str());
  unlink(against_computers.c_str());
  unlink(replay.c_str());
  unsetenv("WINE");
}

// A replay under a name of the file system's full width (252 bytes, most of
// it three-byte characters) is read like any other: its row gets its map,
// not the failure of a damaged file.
TEST_F(MainRoadTest, AReplayWithAFileNameOfFullWidthIsRead) {
  std::string name = "wide";
  for (int i = 0; i < 78; ++i) name += "录";
  name += "xy.StormReplay";
  ASSERT_EQ(252u, name.size());
  const std::string replay = ReplayFolder() + "/" + name;
  testing_support::WriteFile(replay,
                             testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                       "/LostCavernTeamAllLeft1.StormReplay"));
  CefRefPtr<CDuzeVuDuzazMainWindow> main = FreshMainWindow();
  ASSERT_TRUE(main);
  WebKitWebView* view = ViewOf(main);
  ASSERT_NE(view, nullptr);
  const std::string row = "document.querySelector('#replay-list .row[data-path*=\"/wide\"]')";
  ASSERT_TRUE(PageBecomes(view, row + " !== null"))
      << EvaluateScript(view, "document.getElementById('replay-list').innerText");
  EXPECT_TRUE(PageBecomes(view, "!" + row + ".querySelector('.row-map.pending') || " + row +
                                    ".innerText.includes('无法读取录像信息')"));
  EXPECT_EQ("false", EvaluateScript(view, row + ".innerText.includes('无法读取录像信息')"));
  EvaluateScript(view, row + ".click()");
  EXPECT_TRUE(PageBecomes(view,
                          "document.querySelector('#detail .banner-map') && "
                          "document.querySelector('#detail .banner-map').innerText === "
                          "'Lost Cavern'"))
      << EvaluateScript(view, "document.getElementById('detail').innerText");

  win::DestroyWindow(main->hwnd());
  PumpUntil([&] { return !main->GetPageBrowser(); });
  EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
  unlink(replay.c_str());
}

}  // namespace
}  // namespace client_test
