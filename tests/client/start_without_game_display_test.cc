// A player's first start, with the real client and its pages, in a home of
// its own: without the game the main page leads with what to do; with a
// library of replays, a notice of the client's own (as the update check
// raises at start) stands over the list while the list goes on filling.
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "app/ui/main_window.h"
#include "foundation/directory_tree.h"
#include "platform/base/path_service.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_show.h"
#include "tests/client/client_page_driver.h"
#include "tests/client/in_process_client.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;

constexpr char kAccount[] = "Heroes of the Storm/Accounts/5544/1-Hero-1-200999/Replays/Multiplayer";
const char* const kReplays[] = {"SilverCity1_85267", "HanamuraSL1_89566", "VolskayaFoundry1_77548"};

// Each test a home, a configuration folder and a Wine prefix of its own,
// and no settings from an earlier suite: as a new user starts the client.
class FirstStartDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("USER", "tester", 1);
    app_ = StartClientProgram();
    ASSERT_TRUE(app_);
  }

  void SetUp() override {
    unlink((base::GetExecutableDirectory() + "/config/HosSetting.tbcfg").c_str());
  }

  void TearDown() override {
    if (main_ && win::IsWindow(main_->hwnd())) {
      win::DestroyWindow(main_->hwnd());
      PumpUntil([&] { return !main_->GetPageBrowser(); });
      EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
    }
  }

  // A new main window, shown, its page's list and settings read. The
  // start-up's own window, made before this test's folders, is closed.
  WebKitWebView* ShowMainPage() {
    PumpUntil([&] { return app_->main_window() != nullptr; }, 5s);
    CefRefPtr<CDuzeVuDuzazMainWindow> early = app_->main_window();
    if (early && win::IsWindow(early->hwnd())) {
      win::DestroyWindow(early->hwnd());
      PumpUntil([&] { return !early->GetPageBrowser(); });
      EXPECT_TRUE(testing_support::ProgramLoopEndsWithin(20000));
    }
    main_ = CreateMainWindow();
    if (!main_) return nullptr;
    if (!PumpUntil([&] { return win::IsWindowVisible(main_->hwnd()) && main_->GetPageBrowser(); }))
      return nullptr;
    WebKitWebView* view = main_->GetPageBrowser()->GetHost()->GetWebView();
    if (!PageBecomes(view,
                     "MainPage.state.listStatus === 'ready' && MainPage.state.settingsText !== "
                     "null"))
      return nullptr;
    return view;
  }

  // What the client's notices run in the main page.
  void RunClientScript(const std::string& script) {
    main_->GetPageBrowser()->GetMainFrame()->ExecuteJavaScript(script, std::string(), 0);
  }

  static CefRefPtr<client_app> app_;
  testing_support::TempDir home_;
  testing_support::TempDir config_;
  testing_support::TempDir wine_;
  testing_support::ScopedEnvVar home_var_{"HOME", home_.path()};
  testing_support::ScopedEnvVar config_var_{"XDG_CONFIG_HOME", config_.path()};
  testing_support::ScopedEnvVar wine_var_{"WINEPREFIX", wine_.path()};
  CefRefPtr<CDuzeVuDuzazMainWindow> main_;
};

CefRefPtr<client_app> FirstStartDisplayTest::app_;

TEST_F(FirstStartDisplayTest, WithoutTheGameThePageLeadsToTheGameFolderSetting) {
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  const std::string box = "document.getElementById('replay-folder')";
  ASSERT_TRUE(PageBecomes(view, box + ".querySelector('.game-missing-title')", 30))
      << EvaluateScript(view, "document.body.innerText");
  EXPECT_EQ("没有找到风暴英雄",
            EvaluateScript(view, box + ".querySelector('.game-missing-title').innerText"));
  // The places searched come below what to do.
  EXPECT_EQ("true", EvaluateScript(view, "String(" + box +
                                             ".querySelector('.game-missing-searched')"
                                             ".textContent.includes('~/.wine'))"));
  EXPECT_EQ("", EvaluateScript(view, "document.getElementById('list-state').innerText.trim()"));
  EXPECT_TRUE(PageBecomes(
      view, "document.getElementById('st-folder').innerText.trim() === '游戏目录：未设置'", 20));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-first-start-without-game.png")));

  EvaluateScript(view, box + ".querySelector('.game-missing-lead button').click()");
  EXPECT_TRUE(PageBecomes(view,
                          "!document.getElementById('section-settings').hidden && "
                          "document.activeElement.id === 'set-game_path'",
                          10));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-first-start-game-folder.png")));

  // A folder without the game, saved: one answer, the client's notice.
  const std::string notices =
      "[...document.querySelectorAll('#overlay:not([hidden]) .tb-dialog')].map((d) => "
      "d.querySelector('.tb-dialog-body').innerText.trim()).join('|')";
  const std::string toasts = "document.getElementById('toasts').innerText";
  EvaluateScript(view,
                 "(function (folder) {"
                 "  const path = document.getElementById('set-game_path');"
                 "  path.value = folder;"
                 "  path.dispatchEvent(new Event('input'));"
                 "  document.getElementById('settings-apply').click();"
                 "})(" +
                     std::string("'") + home_.path() + "')");
  EXPECT_TRUE(PageBecomes(view, notices + " === '未检测到游戏文件，请重新设置游戏目录！'", 20))
      << EvaluateScript(view, notices);
  PumpFor(1s);
  EXPECT_EQ("false", EvaluateScript(view, "String(" + toasts + ".includes('设置已保存'))"));
  EXPECT_EQ("游戏目录：未找到游戏（目录中没有 Heroes of the Storm.exe）",
            EvaluateScript(view, "document.getElementById('st-folder').innerText.trim()"));
  EXPECT_EQ("游戏目录：未找到游戏（目录中没有 Heroes of the Storm.exe）",
            EvaluateScript(view, "document.getElementById('folder-check').innerText.trim()"));
  EvaluateScript(view,
                 "[...document.querySelectorAll('#overlay button')].find((b) => "
                 "b.innerText.trim() === '确定').click()");

  // Another setting saved later: saved, and nothing about the folder.
  EvaluateScript(view,
                 "document.getElementById('set-x64client').click();"
                 "document.getElementById('settings-apply').click()");
  EXPECT_TRUE(PageBecomes(view, toasts + ".includes('设置已保存')", 10));
  PumpFor(1s);
  EXPECT_EQ("", EvaluateScript(view, notices));
}

TEST_F(FirstStartDisplayTest, ANoticeAtStartLeavesTheListFillingBeneathIt) {
  const std::string folder = wine_.path() + "/drive_c/users/tester/Documents/" + kAccount;
  ASSERT_EQ(0u, CreateDirectoryTree(folder));
  constexpr int kCopies = 12;
  for (const char* name : kReplays) {
    const std::string bytes = testing_support::ReadFile(testing_support::SharedReplaysDir() + "/" +
                                                        name + ".StormReplay");
    for (int i = 0; i < kCopies; i++) {
      testing_support::WriteFile(folder + "/" + name + "-" + std::to_string(i) + ".StormReplay",
                                 bytes);
    }
  }
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  // As the update check says it at start, when the server cannot be reached.
  RunClientScript("alert('检查更新失败，请稍后再试 0x08001！');");
  const std::string notice = "document.querySelector('#overlay:not([hidden]) .tb-dialog')";
  ASSERT_TRUE(PageBecomes(view, notice, 20));
  EXPECT_EQ("检查更新失败，请稍后再试 0x08001！",
            EvaluateScript(view, notice + ".querySelector('.tb-dialog-body').innerText.trim()"));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-notice-over-filling-list.png")));
  // Every row is read while the notice stays.
  const int rows = kCopies * static_cast<int>(sizeof(kReplays) / sizeof(kReplays[0]));
  EXPECT_TRUE(PageBecomes(view,
                          "MainPage.state.rows.length === " + std::to_string(rows) +
                              " && MainPage.state.details.filled === " + std::to_string(rows),
                          120))
      << EvaluateScript(view, "MainPage.state.details.filled");
  EXPECT_EQ("true", EvaluateScript(view, "String(!!" + notice + ")"));
  EvaluateScript(view,
                 "[...document.querySelectorAll('#overlay button')].find((b) => "
                 "b.innerText.trim() === '确定').click()");
  EXPECT_TRUE(PageBecomes(view, "document.getElementById('overlay').hidden", 10));
}

}  // namespace
}  // namespace client_test
