// Playing a replay and starting the game from the main page, with the real
// client and its pages, against a game that Wine plays: a `wine` of the
// test's own records how it was started and, asked to start the game, becomes
// a process named as the game under Wine is named.
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/main_window.h"
#include "foundation/directory_tree.h"
#include "platform/base/path_service.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_show.h"
#include "tests/client/client_page_driver.h"
#include "tests/client/in_process_client.h"
#include "tests/support/http_test_server.h"
#include "tests/support/program_loop.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace client_test {
namespace {

using namespace std::chrono_literals;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr char kWindowsAccount[] =
    "C:\\users\\tester\\Documents\\Heroes of the Storm\\Accounts\\5544\\1-Hero-1-200999\\Replays\\"
    "Multiplayer\\";
// The game under Wine, as the process list shows it.
constexpr char kGameCommand[] =
    "C:\\Program Files (x86)\\Heroes of the Storm\\Versions\\Base89566\\HeroesOfTheStorm.exe";
// The build of HanamuraSL1_89566, installed; SilverCity1_85267's is not.
constexpr int kInstalledBuild = 89566;

std::string SettingsFile() { return base::GetExecutableDirectory() + "/config/HosSetting.tbcfg"; }

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? resolved : path;
}

// One start of the fake `wine`: what it was given.
struct WineCall {
  std::vector<std::string> argv;
  std::string folder;
  std::string prefix;
  pid_t game = 0;  // the process it became when it started the game
};

// The game installed outside the prefix (found through the game_path
// setting) and a `wine` named by $WINE that plays it. Every start of that
// `wine` leaves a record; started with the switcher alone it starts the
// game, which runs until the test ends it.
class FakeGame {
 public:
  FakeGame() {
    EXPECT_EQ(0u, CreateDirectoryTree(folder_ + "/Support"));
    EXPECT_EQ(0u,
              CreateDirectoryTree(folder_ + "/Versions/Base" + std::to_string(kInstalledBuild)));
    EXPECT_EQ(0u, CreateDirectoryTree(records_));
    WriteFile(folder_ + "/Heroes of the Storm.exe", "MZ");
    WriteFile(switcher(), "MZ");
    WriteFile(
        folder_ + "/Versions/Base" + std::to_string(kInstalledBuild) + "/HeroesOfTheStorm.exe",
        "MZ");
    // A record appears whole: written aside, then moved into place.
    WriteFile(wine_,
              "#!/bin/bash\n"
              "records='" +
                  records_ +
                  "'\n"
                  "call=\"$records/.$$\"\n"
                  "mkdir \"$call\"\n"
                  "printf '%s\\0' \"$@\" > \"$call/argv\"\n"
                  "pwd -P > \"$call/folder\"\n"
                  "printf '%s' \"$WINEPREFIX\" > \"$call/prefix\"\n"
                  "if [ $# -eq 1 ] && [ ! -e '" +
                  never_starts_ +
                  "' ]; then echo $$ > \"$call/game\"; fi\n"
                  "mv \"$call\" \"$records/$(date +%s%N)-$$\"\n"
                  "if [ -e '" +
                  never_starts_ +
                  "' ]; then exit 0; fi\n"
                  "if [ $# -eq 1 ]; then exec -a '" +
                  std::string(kGameCommand) + "' sleep 120; fi\n");
    EXPECT_EQ(0, chmod(wine_.c_str(), 0755));
  }
  ~FakeGame() { EndGame(); }

  const std::string& folder() const { return folder_; }
  // From now on the game's start comes to nothing, as a start that hangs
  // under Wine looks to the client.
  void NeverStart() const { WriteFile(never_starts_, ""); }
  std::string switcher() const { return folder_ + "/Support/HeroesSwitcher.exe"; }

  // Every start so far, in the order they came.
  std::vector<WineCall> Calls() const {
    std::vector<WineCall> calls;
    for (const std::string& name : testing_support::FolderNames(records_)) {
      if (name[0] == '.') continue;
      const std::string call = records_ + "/" + name;
      WineCall recorded;
      const std::string argv = ReadFile(call + "/argv");
      size_t start = 0;
      for (size_t end; (end = argv.find('\0', start)) != std::string::npos; start = end + 1) {
        recorded.argv.push_back(argv.substr(start, end - start));
      }
      recorded.folder = ReadFile(call + "/folder");
      if (!recorded.folder.empty()) recorded.folder.pop_back();
      recorded.prefix = ReadFile(call + "/prefix");
      recorded.game = atoi(ReadFile(call + "/game").c_str());
      calls.push_back(recorded);
    }
    return calls;
  }

  // Ends every game this `wine` started.
  void EndGame() const {
    for (const WineCall& call : Calls()) {
      // Only while the id is still the game's: an ended game's id may be
      // another process's by now.
      if (call.game > 0 &&
          ReadFile("/proc/" + std::to_string(call.game) + "/cmdline").find(kGameCommand) == 0) {
        kill(call.game, SIGTERM);
      }
    }
  }

 private:
  testing_support::TempDir home_;
  std::string folder_ = home_.Child("Heroes of the Storm");
  std::string records_ = home_.Child("wine-calls");
  std::string wine_ = home_.Child("wine");
  std::string never_starts_ = home_.Child("never-starts");
  testing_support::ScopedEnvVar wine_var_{"WINE", wine_};
};

// The client program with the game's prefix and its replay folder. Another
// suite of this program may have run before: its settings file may be in any
// state, and the start-up's main window may be gone.
class PlayDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app_ = StartClientWithReplayFolder();
    ASSERT_TRUE(app_);
  }

  void TearDown() override {
    game_.EndGame();
    CloseLastMainWindow(main_);
    for (const std::string& path : replays_) unlink(path.c_str());
  }

  // A shared replay copied into the account folder under `name`; its path.
  std::string AddReplay(const std::string& shared, const std::string& name) {
    return CopySharedReplay(shared, name, &replays_);
  }

  // The main window, shown, its page's list read and the game's folder
  // saved through the page's settings (the 32-bit client).
  WebKitWebView* ShowMainPage() {
    // The start-up's own main window while it is open (it comes once the
    // loop runs); else a new one, as the next start makes it.
    PumpUntil([&] { return app_->main_window() != nullptr; });
    main_ = app_->main_window();
    if (!main_ || !win::IsWindow(main_->hwnd())) main_ = CreateMainWindow();
    if (!main_) return nullptr;
    if (!PumpUntil([&] { return win::IsWindowVisible(main_->hwnd()) && main_->GetPageBrowser(); }))
      return nullptr;
    WebKitWebView* view = main_->GetPageBrowser()->GetHost()->GetWebView();
    if (!PageBecomes(view,
                     "MainPage.state.listStatus === 'ready' && MainPage.state.settingsText "
                     "!== null"))
      return nullptr;
    EvaluateScript(view, R"JS(
      document.getElementById('tab-settings').click();
      (function (folder) {
        const path = document.getElementById('set-game_path');
        path.value = folder;
        path.dispatchEvent(new Event('input'));
        const x64 = document.getElementById('set-x64client');
        x64.checked = false;
        x64.dispatchEvent(new Event('change'));
        document.getElementById('settings-apply').click();
        document.getElementById('tab-replays').click();
      })(')JS" + game_.folder() +
                             "')");
    if (!PumpUntil(
            [&] { return ReadFile(SettingsFile()).find(game_.folder()) != std::string::npos; },
            30s)) {
      ADD_FAILURE() << "the game folder was not saved: " << ReadFile(SettingsFile());
      return nullptr;
    }
    return view;
  }

  static CefRefPtr<client_app> app_;
  FakeGame game_;
  CefRefPtr<CDuzeVuDuzazMainWindow> main_;
  std::vector<std::string> replays_;
};

CefRefPtr<client_app> PlayDisplayTest::app_;

// Chooses the listed replay whose name holds `name` and presses its play
// button; false when the page never offered it.
bool PressPlay(WebKitWebView* view, const std::string& name) {
  const std::string row =
      "document.querySelector('#replay-list .row[data-path*=\"" + name + "\"]')";
  const std::string play_button =
      "[...document.querySelectorAll('#detail .detail-actions button')].find(b => "
      "b.innerText.includes('播放录像'))";
  if (!PageBecomes(view, row)) return false;
  EvaluateScript(view, row + ".click()");
  if (!PageBecomes(view, "document.getElementById('detail').innerText.includes('" + name +
                             "') && !!" + play_button))
    return false;
  EvaluateScript(view, play_button + ".click()");
  return true;
}

// Wine ran the switcher from its own folder, in the prefix of the game's
// Documents.
void ExpectStartedInTheGamesPlace(const FakeGame& game, const WineCall& call) {
  EXPECT_EQ(RealPath(game.folder() + "/Support"), call.folder);
  EXPECT_EQ(getenv("WINEPREFIX"), call.prefix);
}

int HandOvers(const std::vector<WineCall>& calls) {
  int count = 0;
  for (const WineCall& call : calls) count += call.argv.size() > 1 ? 1 : 0;
  return count;
}

// The game is not running: the play button starts it, and once it runs the
// replay goes to the switcher, once, as a Windows path of its own; a replay
// of a build the game lacks is refused in the page's words.
TEST_F(PlayDisplayTest, ThePlayButtonHandsTheReplayToTheSwitcherOnce) {
  AddReplay("HanamuraSL1_89566", "播放 测试 89566");
  AddReplay("SilverCity1_85267", "旧版本 85267");
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  ASSERT_TRUE(PressPlay(view, "播放 测试"));

  // The game starts at once and the page hears it runs.
  ASSERT_TRUE(PumpUntil([&] { return !game_.Calls().empty(); }, 20s));
  EXPECT_TRUE(
      PageBecomes(view, "document.getElementById('st-game').innerText.includes('游戏运行中')"));
  // The hand-over once the game runs.
  ASSERT_TRUE(PumpUntil([&] { return HandOvers(game_.Calls()) > 0; }, 30s))
      << "the replay never reached the switcher";
  const std::vector<WineCall> calls = game_.Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(std::vector<std::string>{game_.switcher()}, calls[0].argv);
  EXPECT_GT(calls[0].game, 0);
  EXPECT_EQ(
      (std::vector<std::string>{game_.switcher(), "-run",
                                std::string(kWindowsAccount) + "播放 测试 89566.StormReplay"}),
      calls[1].argv);
  for (const WineCall& call : calls) ExpectStartedInTheGamesPlace(game_, call);
  // No further hand-over while the game keeps running (the polls came every
  // two seconds).
  PumpFor(5s);
  EXPECT_EQ(1, HandOvers(game_.Calls()));
  const std::string body = EvaluateScript(view, "document.body.innerText");
  for (const char* refusal : {"没有找到游戏安装路径", "游戏录像版本不匹配", "启动游戏失败"}) {
    EXPECT_EQ(std::string::npos, body.find(refusal)) << refusal;
  }

  // A replay of a build the game lacks: the page says so; nothing starts.
  ASSERT_TRUE(PressPlay(view, "旧版本"));
  EXPECT_TRUE(PageBecomes(
      view, "document.getElementById('toasts').innerText.includes('游戏录像版本不匹配')", 20))
      << EvaluateScript(view, "document.body.innerText");
  EXPECT_EQ(2u, game_.Calls().size());
}

// A replay downloaded from its link lies under the program folder, outside
// the game's prefix: the download's offer to play hands it to the switcher
// by its full path, on the drive Wine gives the whole file system. A replay
// anywhere else, or in the program's own folders, is not handed over.
TEST_F(PlayDisplayTest, AReplayDownloadedFromALinkIsPlayedFromTheProgramFolder) {
  testing_support::HttpTestServer server;
  server.SetReply("/shared/HanamuraSL1_89566.StormReplay",
                  testing_support::HttpReply::Ok(ReadFile(testing_support::SharedReplaysDir() +
                                                          "/HanamuraSL1_89566.StormReplay")));
  const std::string folder = base::GetExecutableDirectory() + "/录像下载";
  testing_support::RemoveTree(folder);
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  EvaluateScript(view, "document.getElementById('btn-download-link').click()");
  ASSERT_TRUE(PageBecomes(view, "document.querySelector('#overlay input') !== null"));
  EvaluateScript(view, "document.querySelector('#overlay input').value = '" +
                           server.Url("/shared/HanamuraSL1_89566.StormReplay") +
                           "'; [...document.querySelectorAll('#overlay button')]"
                           ".find(b => b.innerText === '下载').click()");
  ASSERT_TRUE(
      PageBecomes(view, "document.getElementById('overlay').innerText.includes('录像下载完成')"))
      << EvaluateScript(view, "document.body.innerText");
  EvaluateScript(view,
                 "[...document.querySelectorAll('#overlay button')]"
                 ".find(b => b.innerText === '播放录像').click()");
  ASSERT_TRUE(PumpUntil([&] { return HandOvers(game_.Calls()) > 0; }, 30s))
      << EvaluateScript(view, "document.body.innerText");
  std::string windows_path = "Z:" + RealPath(folder) + "/HanamuraSL1_89566.StormReplay";
  for (char& c : windows_path) {
    if (c == '/') c = '\\';
  }
  EXPECT_EQ((std::vector<std::string>{game_.switcher(), "-run", windows_path}),
            game_.Calls().back().argv);
  testing_support::RemoveTree(folder);

  testing_support::TempDir elsewhere;
  const std::string config_replay =
      base::GetExecutableDirectory() + "/config/HanamuraSL1_89566.StormReplay";
  for (const std::string& path :
       {elsewhere.Child("HanamuraSL1_89566.StormReplay"), config_replay}) {
    SCOPED_TRACE(path);
    WriteFile(path,
              ReadFile(testing_support::SharedReplaysDir() + "/HanamuraSL1_89566.StormReplay"));
    const size_t calls = game_.Calls().size();
    EvaluateScript(
        view, "document.getElementById('toasts').textContent = ''; MainPage.play({ path: '" + path +
                  "' }); 'sent'");
    EXPECT_TRUE(PageBecomes(view,
                            "document.getElementById('toasts').innerText.includes("
                            "'只能播放录像文件夹中的录像，或下载到程序文件夹中的录像')",
                            30))
        << EvaluateScript(view, "document.getElementById('toasts').innerText");
    PumpFor(3s);
    EXPECT_EQ(calls, game_.Calls().size());
    unlink(path.c_str());
  }
}

// A game that does not come after its start: the page says that the client
// waits for it, no press starts a second game meanwhile, and once the polls
// are over the page says the replay was not played and offers the start
// again.
TEST_F(PlayDisplayTest, AGameThatNeverComesIsWaitedForOnceAndThenReported) {
  AddReplay("HanamuraSL1_89566", "等待 测试 89566");
  game_.NeverStart();
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  ASSERT_TRUE(PressPlay(view, "等待 测试"));
  ASSERT_TRUE(PumpUntil([&] { return !game_.Calls().empty(); }, 20s));
  const std::string button = "document.getElementById('btn-play-game')";
  EXPECT_TRUE(PageBecomes(view,
                          button + ".disabled && " + button +
                              ".innerText.includes('正在等待游戏启动…') && "
                              "document.getElementById('st-game').innerText.includes("
                              "'正在等待游戏启动…')",
                          20));
  EXPECT_TRUE(SaveSnapshot(view, ArtifactPath("main-page-play-wait.png")));

  // Presses meanwhile: the page's buttons, and the requests themselves as a
  // page that did not hold back would send them.
  EvaluateScript(view, button + ".click()");
  EvaluateScript(view,
                 "[...document.querySelectorAll('#detail .detail-actions button')].find(b => "
                 "b.innerText.includes('播放录像')).click()");
  EvaluateScript(view, "app.sendMessage('tb.action.play_game', [])");
  PumpFor(6s);
  EXPECT_EQ(1u, game_.Calls().size());

  EXPECT_TRUE(PageBecomes(
      view, "document.getElementById('toasts').innerText.includes('游戏没有启动，录像未播放')", 40))
      << EvaluateScript(view, "document.body.innerText");
  EXPECT_TRUE(PageBecomes(view,
                          "!" + button + ".disabled && " + button +
                              ".innerText.includes('启动游戏') && !document.getElementById("
                              "'st-game').innerText.includes('等待')",
                          20));
  EXPECT_EQ(1u, game_.Calls().size());
  EXPECT_EQ(0, HandOvers(game_.Calls()));
}

// The caption's game start: the switcher alone under Wine; the page shows
// the game running while the process lookup finds it, and the start button
// again once it has ended.
TEST_F(PlayDisplayTest, TheStartButtonStartsTheGameAndThePageFollowsIt) {
  WebKitWebView* view = ShowMainPage();
  ASSERT_NE(nullptr, view);
  const std::string button = "document.getElementById('btn-play-game')";
  ASSERT_TRUE(
      PageBecomes(view, button + ".innerText.includes('启动游戏') && !" + button + ".disabled"));
  EvaluateScript(view, button + ".click()");
  ASSERT_TRUE(PumpUntil([&] { return !game_.Calls().empty(); }, 20s));
  const WineCall start = game_.Calls()[0];
  EXPECT_EQ(std::vector<std::string>{game_.switcher()}, start.argv);
  ExpectStartedInTheGamesPlace(game_, start);
  EXPECT_TRUE(PageBecomes(view, button + ".innerText.includes('游戏运行中')"));

  // Past the first poll (five seconds after the start) the page still shows
  // the game: the lookup found it.
  PumpFor(7s);
  EXPECT_EQ("游戏运行中", EvaluateScript(view, button + ".innerText.trim()"));
  EXPECT_EQ("游戏运行中",
            EvaluateScript(view, "document.getElementById('st-game').innerText.trim()"));

  game_.EndGame();
  EXPECT_TRUE(PageBecomes(view,
                          button + ".innerText.includes('启动游戏') && !" + button +
                              ".disabled && document.getElementById('st-game').innerText"
                              ".includes('游戏未运行')",
                          20));
  EXPECT_EQ(1u, game_.Calls().size());
}

}  // namespace
}  // namespace client_test
