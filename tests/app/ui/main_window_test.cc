// The main window's page messages that need no display: its table, and
// the settings the page reads and applies.
#include "app/ui/main_window.h"

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/replay/replay_watch.h"
#include "app/settings/tamblin_hos_settings.h"
#include "app/ui/program_version.h"
#include "platform/cef/browser/cef_task.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/app/ui/page_test_support.h"
#include "tests/support/full_disk.h"
#include "tests/support/launcher_home.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/temp_dir.h"

namespace {

using app_ui_test::PageBrowser;
using testing_support::RunPending;

class TestMainWindow : public CDuzeVuDuzazMainWindow {
 public:
  using CDuzeVuDuzazMainWindow::OpenSettings;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    RunPending();
    cef_internal::ShutdownTaskRunners();
  }

  // Hands the window a page message from the page of `browser_`.
  bool Send(const std::string& name, CefRefPtr<CefListValue> arguments = nullptr) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("tb.action." + name);
    if (arguments) {
      for (size_t i = 0; i < arguments->GetSize(); ++i) {
        switch (arguments->GetType(i)) {
          case VTYPE_STRING:
            message->GetArgumentList()->SetString(i, arguments->GetString(i));
            break;
          case VTYPE_INT:
            message->GetArgumentList()->SetInt(i, arguments->GetInt(i));
            break;
          default:
            message->GetArgumentList()->SetNull(i);
            break;
        }
      }
    }
    return window_->DispatchProcessMessage(browser_, PID_BROWSER, message);
  }
  // The answers "apply_setting" got, in order: whether each was saved.
  std::vector<bool> SaveAnswers() const {
    std::vector<bool> answers;
    for (const CefRefPtr<CefProcessMessage>& message : browser_->sent) {
      if (message->GetName() != "tb.action.apply_setting") continue;
      CefRefPtr<CefListValue> arguments = message->GetArgumentList();
      EXPECT_EQ(2u, arguments->GetSize());
      EXPECT_EQ(VTYPE_BOOL, arguments->GetType(0));
      answers.push_back(arguments->GetBool(0));
    }
    return answers;
  }
  // Where each answer of "apply_setting" says the save kept unreadable text.
  std::vector<std::string> KeptCopies() const {
    std::vector<std::string> copies;
    for (const CefRefPtr<CefProcessMessage>& message : browser_->sent) {
      if (message->GetName() != "tb.action.apply_setting") continue;
      copies.push_back(message->GetArgumentList()->GetString(1));
    }
    return copies;
  }
  static CefRefPtr<CefListValue> Strings(const std::vector<std::string>& texts) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    for (size_t i = 0; i < texts.size(); ++i) list->SetString(i, texts[i]);
    return list;
  }

  testing_support::PrivateSettingsFolders folders_;
  CefRefPtr<TestMainWindow> window_ = new TestMainWindow();
  CefRefPtr<PageBrowser> browser_ = new PageBrowser();
};

TEST_F(MainWindowTest, TheTableHoldsTheBuiltNamesInTheirOrderAndNothingElse) {
  // The base window's own name first, then the main window's.
  const std::vector<std::string> built = {
      "tb.action.reg_title_widget_rc",
      "tb.action.page_load_finished",
      "tb.action.min",
      "tb.action.min_to_tray",
      "tb.action.exit",
      "tb.action.mainwnd_dropmenu",
      "tb.action.login_window",
      "tb.action.auto_login",
      "tb.action.get_config",
      "tb.action.apply_setting",
      "tb.action.upload_usr_config",
      "tb.action.get_local_video_list",
      "tb.action.get_replay_details",
      "tb.action.rename_local_video",
      "tb.action.delete_local_video",
      "tb.action.play_local_video",
      "tb.action.upload_local_video",
      "tb.action.download_local_video",
      "tb.action.is_url_already_downloaded",
      "tb.action.play_game",
      "tb.action.quit_do_update",
      "tb.action.get_replay_folder",
  };
  EXPECT_EQ(built, window_->message_table().Names());

  // Names the table does not hold are not answered at all, so the page never
  // hears a false answer for them.
  for (const char* later : {"not_a_message", "PLAY_GAME"}) {
    EXPECT_FALSE(Send(later)) << later;
  }
  EXPECT_TRUE(browser_->sent.empty());
}

TEST_F(MainWindowTest, EveryBuiltNameReachesAHandler) {
  for (const std::string& name : window_->message_table().Names()) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    EXPECT_TRUE(window_->DispatchProcessMessage(browser_, PID_BROWSER, message)) << name;
  }
  // The window has no native window here; only the exit flag shows.
  EXPECT_TRUE(window_->exiting());
}

TEST_F(MainWindowTest, GetConfigAnswersTheSettingsTextAndTheVersion) {
  window_->OpenSettings();
  for (CefRefPtr<CefListValue> arguments : {CefListValue::Create(), Strings({"extra", "more"})}) {
    browser_->sent.clear();
    ASSERT_TRUE(Send("get_config", arguments));
    ASSERT_EQ(1u, browser_->sent.size());
    EXPECT_EQ(PID_RENDERER, browser_->targets.back());
    const CefRefPtr<CefProcessMessage>& answer = browser_->sent[0];
    EXPECT_EQ("tb.action.get_config", answer->GetName());
    ASSERT_EQ(4u, answer->GetArgumentList()->GetSize());
    EXPECT_EQ(window_->GetSettings()->GetContent(), answer->GetArgumentList()->GetString(0));
    EXPECT_EQ(ProgramVersionText(), answer->GetArgumentList()->GetString(1));
    EXPECT_EQ("", answer->GetArgumentList()->GetString(2));
    EXPECT_EQ("", answer->GetArgumentList()->GetString(3));
  }
}

// A settings file the client cannot read (here a FIFO) may hold the
// player's settings: the page hears where it is, to say so; a save is
// answered as failed, and the FIFO is still there when the window is gone.
TEST_F(MainWindowTest, AnUnreadableSettingsFileIsNamedToThePageAndNeverWritten) {
  ASSERT_EQ(0, mkdir((folders_.program() + "/config").c_str(), 0700));
  ASSERT_EQ(0, mkfifo(folders_.SettingsFile().c_str(), 0600));
  window_->OpenSettings();
  ASSERT_TRUE(Send("get_config"));
  ASSERT_EQ(1u, browser_->sent.size());
  EXPECT_EQ(folders_.SettingsFile(), browser_->sent[0]->GetArgumentList()->GetString(2));
  ASSERT_TRUE(Send("apply_setting", Strings({"{\"game_path\":\"\"}"})));
  RunPending();
  EXPECT_EQ(std::vector<bool>{false}, SaveAnswers());
  window_ = nullptr;
  RunPending();
  struct stat st;
  ASSERT_EQ(0, lstat(folders_.SettingsFile().c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Settings text the client cannot read (a trailing comma, nesting past the
// reader's depth) is named to the page with where a save will keep it; the
// save keeps it there and says so.
TEST_F(MainWindowTest, UnreadableSettingsTextIsKeptWhereThePageIsTold) {
  const std::string copy = folders_.SettingsFile() + ".unreadable";
  const std::string deep =
      "{\"x64client\":true,\"deep\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const std::string& text :
       {std::string("{\"game_path\":\"\",\"x64client\":true,\"main_wnd_close\":\"exit\",}"),
        deep}) {
    SCOPED_TRACE(text.substr(0, 60));
    testing_support::RemoveTree(folders_.program() + "/config");
    ASSERT_EQ(0, mkdir((folders_.program() + "/config").c_str(), 0700));
    testing_support::WriteFile(folders_.SettingsFile(), text);
    window_ = new TestMainWindow();
    browser_->sent.clear();
    window_->OpenSettings();
    ASSERT_TRUE(Send("get_config"));
    ASSERT_EQ(1u, browser_->sent.size());
    EXPECT_EQ("", browser_->sent[0]->GetArgumentList()->GetString(2));
    EXPECT_EQ(copy, browser_->sent[0]->GetArgumentList()->GetString(3));
    ASSERT_TRUE(Send("apply_setting", Strings({"{\"game_path\":\"\",\"x64client\":false}"})));
    RunPending();
    EXPECT_EQ(std::vector<bool>{true}, SaveAnswers());
    EXPECT_EQ(std::vector<std::string>{copy}, KeptCopies());
    EXPECT_EQ(text, testing_support::ReadFile(copy));
    // Read now: the page hears of no copy to make.
    browser_->sent.clear();
    ASSERT_TRUE(Send("get_config"));
    ASSERT_EQ(1u, browser_->sent.size());
    EXPECT_EQ("", browser_->sent[0]->GetArgumentList()->GetString(3));
    window_ = nullptr;
    RunPending();
  }
}

// The build's own version, or the text the pages know when it has none.
TEST_F(MainWindowTest, TheVersionIsTheBuildsOrTheTextThePagesKnow) {
  EXPECT_EQ(TAMBLIN_EXPECTED_VERSION_TEXT, ProgramVersionText());
}

TEST_F(MainWindowTest, WithoutSettingsNothingIsAppliedAndTheSaveIsAnsweredAsFailed) {
  ASSERT_TRUE(Send("get_config"));
  ASSERT_TRUE(Send("apply_setting", Strings({"{\"game_path\":\"\"}"})));
  RunPending();
  EXPECT_EQ(std::vector<std::string>{"tb.action.apply_setting"}, browser_->Names());
  EXPECT_EQ(std::vector<bool>{false}, SaveAnswers());
  EXPECT_TRUE(browser_->frame->scripts.empty());
  EXPECT_EQ("", testing_support::ReadFile(folders_.SettingsFile()));
}

TEST_F(MainWindowTest, GetSettingsLendsAReferenceOfTheCallersOwn) {
  EXPECT_FALSE(window_->GetSettings());
  window_->OpenSettings();
  CefRefPtr<CTamblinHOSSettings> held = window_->GetSettings();
  ASSERT_TRUE(held);
  const int before = held->ref_count();
  {
    CefRefPtr<CTamblinHOSSettings> borrowed = window_->GetSettings();
    EXPECT_EQ(before + 1, held->ref_count());
  }
  EXPECT_EQ(before, held->ref_count());
  // A second opening keeps the settings already held.
  window_->OpenSettings();
  EXPECT_EQ(held.get(), window_->GetSettings().get());
}

TEST_F(MainWindowTest, AppliedSettingsWithTheGameFoundAreSavedAndSaidSoAlone) {
  window_->OpenSettings();
  testing_support::TempDir game;
  testing_support::WriteFile(game.Child("Heroes of the Storm.exe"), "MZ");
  const std::string text = "{\"game_path\":\"" + game.path() + "\",\"show_when_start\":false}";
  ASSERT_TRUE(Send("apply_setting", Strings({text})));
  RunPending();
  EXPECT_EQ(std::vector<std::string>{"tb.action.apply_setting"}, browser_->Names());
  EXPECT_EQ(std::vector<bool>{true}, SaveAnswers());
  EXPECT_TRUE(browser_->frame->scripts.empty());
  bool show = true;
  EXPECT_TRUE(window_->GetSettings()->GetShowWhenStart(&show));
  EXPECT_FALSE(show);
  EXPECT_NE(std::string::npos,
            testing_support::ReadFile(folders_.SettingsFile()).find(game.path()));
}

// A save that sets a folder without the game alerts and opens the options;
// the saves after it that leave the folder as it is say nothing about it.
TEST_F(MainWindowTest, AppliedSettingsWithoutTheGameAlertOnceWhenTheyChangeTheFolder) {
  window_->OpenSettings();
  testing_support::TempDir empty_folder;
  struct Case {
    std::string game_path;
    std::string more;  // other members of the settings text
    bool alerts;
  } cases[] = {
      // The default folder is empty: saving other settings keeps it so.
      {"", ",\"x64client\":true", false},
      {empty_folder.path(), "", true},
      {empty_folder.path(), ",\"x64client\":false", false},
      {empty_folder.path(), ",\"show_when_start\":false", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    const std::string text = "{\"game_path\":\"" + c.game_path + "\"" + c.more + "}";
    SCOPED_TRACE(text);
    browser_->sent.clear();
    browser_->frame->scripts.clear();
    ASSERT_TRUE(Send("apply_setting", Strings({text})));
    // The save is answered first, in every case.
    EXPECT_EQ(std::vector<bool>{true}, SaveAnswers());
    if (c.alerts) {
      ASSERT_EQ(1u, browser_->frame->scripts.size());
      EXPECT_EQ("alert('未检测到游戏文件，请重新设置游戏目录！');", browser_->frame->scripts[0]);
      // The options follow the alert, on a later turn of the loop.
      EXPECT_EQ(1u, browser_->sent.size());
      browser_->WaitForMessages(2);
      EXPECT_EQ((std::vector<std::string>{"tb.action.apply_setting", "tb.action.showOptions"}),
                browser_->Names());
      EXPECT_EQ(0u, browser_->sent[1]->GetArgumentList()->GetSize());
    } else {
      RunPending();
      EXPECT_TRUE(browser_->frame->scripts.empty());
      EXPECT_EQ(std::vector<std::string>{"tb.action.apply_setting"}, browser_->Names());
    }
    // The new settings are saved all the same.
    std::string saved_path = "unset";
    window_->GetSettings()->GetGamePath(&saved_path);
    EXPECT_EQ(c.game_path, saved_path);
  }
}

TEST_F(MainWindowTest, TheReplayFolderAndTheListFollowTheGameFolderSetting) {
  testing_support::LauncherHome home;
  // A prefix none of the launchers' places holds, and one that would win
  // the search with a newer replay.
  const std::string documents = home.AddGamePrefix(home.Path("prefixes/hots"));
  const std::string replay = home.AddReplay(documents, "mine.StormReplay", 1700000000);
  home.AddReplay(home.AddGamePrefix(home.Path(".wine")), "other.StormReplay", 1700086400);
  window_->OpenSettings();
  const std::string game_path = home.Path("prefixes/hots/drive_c/Games/Heroes of the Storm");
  ASSERT_TRUE(Send("apply_setting", Strings({"{\"game_path\":\"" + game_path + "\"}"})));
  RunPending();
  browser_->sent.clear();
  browser_->frame->scripts.clear();

  ASSERT_TRUE(Send("get_replay_folder", Strings({"not read"})));
  browser_->WaitForMessages(1);
  ASSERT_EQ(std::vector<std::string>{"tb.action.get_replay_folder"}, browser_->Names());
  CefRefPtr<CefListValue> answer = browser_->sent[0]->GetArgumentList();
  ASSERT_EQ(3u, answer->GetSize());
  EXPECT_TRUE(answer->GetBool(0));
  EXPECT_EQ("~/prefixes/hots/…/Accounts", answer->GetString(1));
  EXPECT_EQ(documents + "/Heroes of the Storm/Accounts", answer->GetString(2));

  ASSERT_TRUE(Send("get_local_video_list"));
  browser_->WaitForMessages(2);
  const std::string list = browser_->sent[1]->GetArgumentList()->GetString(0);
  EXPECT_NE(std::string::npos, list.find(replay)) << list;
  EXPECT_EQ(std::string::npos, list.find("other.StormReplay")) << list;
}

// The window as the watcher's callback, recording what it hears.
class WatchingMainWindow : public TestMainWindow {
 public:
  void OnNewReplay(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    heard_.push_back(path);
  }
  std::vector<std::string> heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

TEST_F(MainWindowTest, TheReplayWatchMovesWithTheGameFolderSetting) {
  testing_support::LauncherHome home;
  const std::string old_documents = home.AddGamePrefix(home.Path(".wine"));
  const std::string old_replay = home.AddReplay(old_documents, "old.StormReplay", 1700000000);
  const std::string new_documents = home.AddGamePrefix(home.Path("prefixes/hots"));
  const std::string new_replay = home.AddReplay(new_documents, "mine.StormReplay", 1700000000);

  CefRefPtr<WatchingMainWindow> window = new WatchingMainWindow();
  window->OpenSettings();
  // Watching as at the start, where the search finds the launcher's prefix.
  StartWatching(window.get(), "");
  const std::string game_path = home.Path("prefixes/hots/drive_c/Games/Heroes of the Storm");
  CefRefPtr<CefProcessMessage> apply = CefProcessMessage::Create("tb.action.apply_setting");
  apply->GetArgumentList()->SetString(0, "{\"game_path\":\"" + game_path + "\"}");
  ASSERT_TRUE(window->DispatchProcessMessage(browser_, PID_BROWSER, apply));
  RunPending();

  // The game writes a replay in the new prefix, and one in the old.
  auto folder_of = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
  const std::string written = folder_of(new_replay) + "/written.StormReplay";
  testing_support::WriteFile(folder_of(old_replay) + "/stale.StormReplay", "r");
  testing_support::WriteFile(written, "replay");
  EXPECT_TRUE(testing_support::PumpUntil([&] { return !window->heard().empty(); }));
  testing_support::PumpFor(std::chrono::milliseconds(200));
  StopWatching();
  EXPECT_EQ(std::vector<std::string>{written}, window->heard());
}

// A window that ends leaves a watch that calls another window running.
TEST_F(MainWindowTest, AnEndingWindowStopsOnlyTheWatchThatCallsIt) {
  testing_support::LauncherHome home;
  const std::string replay =
      home.AddReplay(home.AddGamePrefix(home.Path(".wine")), "old.StormReplay", 1700000000);
  CefRefPtr<WatchingMainWindow> watching = new WatchingMainWindow();
  StartWatching(watching.get(), "");
  ASSERT_TRUE(Send("exit"));
  ASSERT_TRUE(window_->exiting());

  const std::string written = replay.substr(0, replay.rfind('/')) + "/written.StormReplay";
  testing_support::WriteFile(written, "replay");
  EXPECT_TRUE(testing_support::PumpUntil([&] { return !watching->heard().empty(); },
                                         std::chrono::seconds(20)));
  StopWatching();
  EXPECT_EQ(std::vector<std::string>{written}, watching->heard());
}

TEST_F(MainWindowTest, WithoutAReplayFolderThePageHearsWhereItWasLookedFor) {
  testing_support::LauncherHome home;
  window_->OpenSettings();
  ASSERT_TRUE(Send("get_replay_folder"));
  browser_->WaitForMessages(1);
  CefRefPtr<CefListValue> answer = browser_->sent[0]->GetArgumentList();
  ASSERT_EQ(3u, answer->GetSize());
  EXPECT_FALSE(answer->GetBool(0));
  EXPECT_EQ(0u, answer->GetString(1).find(
                    "已查找以下位置，均未找到游戏的录像文件夹：~/.wine、~/Games/*、"))
      << answer->GetString(1);
  EXPECT_EQ(home.Path("Documents/Heroes of the Storm/Accounts"), answer->GetString(2));
}

TEST_F(MainWindowTest, SettingsThatAreNotAJsonObjectLeaveTheFileAsItWas) {
  window_->OpenSettings();
  const std::string before = testing_support::ReadFile(folders_.SettingsFile());
  ASSERT_FALSE(before.empty());
  CefRefPtr<CefListValue> number = CefListValue::Create();
  number->SetInt(0, 5);
  for (CefRefPtr<CefListValue> arguments :
       {Strings({"not json"}), Strings({"[1, 2]"}), Strings({"\"text\""}), Strings({""}),
        Strings({"{\"game_path\": "}), number, CefListValue::Create()}) {
    ASSERT_TRUE(Send("apply_setting", arguments));
  }
  RunPending();
  EXPECT_EQ(before, testing_support::ReadFile(folders_.SettingsFile()));
  EXPECT_EQ(before, window_->GetSettings()->GetContent());
  EXPECT_EQ(std::vector<bool>(7, false), SaveAnswers());
  EXPECT_TRUE(browser_->frame->scripts.empty());
}

// On a full disk the page hears that nothing was saved, and nothing else:
// no word about the folder it named, the settings as the file holds them.
TEST_F(MainWindowTest, ASaveTheDiskCannotHoldIsAnsweredAsFailedAndChangesNothing) {
  window_->OpenSettings();
  const std::string before = testing_support::ReadFile(folders_.SettingsFile());
  ASSERT_FALSE(before.empty());
  {
    testing_support::FullDisk full;
    ASSERT_TRUE(
        Send("apply_setting", Strings({"{\"game_path\":\"/nowhere\",\"x64client\":true}"})));
  }
  RunPending();
  EXPECT_EQ(std::vector<std::string>{"tb.action.apply_setting"}, browser_->Names());
  EXPECT_EQ(std::vector<bool>{false}, SaveAnswers());
  EXPECT_TRUE(browser_->frame->scripts.empty());
  EXPECT_EQ(before, testing_support::ReadFile(folders_.SettingsFile()));
  EXPECT_EQ(before, window_->GetSettings()->GetContent());
}

TEST_F(MainWindowTest, NoticesWithoutAPageBrowserAreDropped) {
  window_->OpenSettings();
  // Not created: the window has no browser of its own.
  EXPECT_FALSE(window_->GetPageBrowser());
  window_->OnPageReady();
  ASSERT_TRUE(Send("page_load_finished"));
  RunPending();
  EXPECT_TRUE(window_->main_page_loaded());
  EXPECT_TRUE(browser_->sent.empty());
}

TEST_F(MainWindowTest, ExitWithoutANativeWindowOnlyMarksTheWindowExiting) {
  EXPECT_FALSE(window_->exiting());
  ASSERT_TRUE(Send("exit", Strings({"ignored"})));
  EXPECT_TRUE(window_->exiting());
  EXPECT_TRUE(browser_->sent.empty());
}

}  // namespace
