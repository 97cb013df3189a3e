#include "app/replay/replay_playback.h"

#include "app/replay/replay_file_ops.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "foundation/directory_tree.h"
#include "tests/platform/win/process_test_util.h"
#include "tests/support/json_text.h"
#include "tests/support/launcher_home.h"
#include "tests/support/private_wine_user.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::PrivateWineUser;
using testing_support::ReadFile;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WriteScript;

// A real replay of build 89566.
constexpr char kReplayName[] = "HanamuraSL1_89566.StormReplay";
constexpr int kReplayBuild = 89566;

// The answer object as the page reads it.
Json::Value Answer(const char* message) {
  Json::Value answer(Json::objectValue);
  answer["ret"] = message ? 1 : 0;
  if (message) answer["message"] = message;
  return answer;
}

// The game's folders, as many of them as a case asks for.
void LayOutGame(const std::string& game, bool build, bool switcher32, bool switcher64) {
  ASSERT_EQ(0u, CreateDirectoryTree(game + "/Support64"));
  ASSERT_EQ(0u, CreateDirectoryTree(game + "/Support"));
  WriteFile(game + "/Heroes of the Storm.exe", "MZ");
  if (build) {
    const std::string folder = game + "/Versions/Base" + std::to_string(kReplayBuild);
    ASSERT_EQ(0u, CreateDirectoryTree(folder));
    WriteFile(folder + "/HeroesOfTheStorm.exe", "MZ");
  }
  if (switcher32) WriteFile(game + "/Support/HeroesSwitcher.exe", "MZ");
  if (switcher64) WriteFile(game + "/Support64/HeroesSwitcher_x64.exe", "MZ");
  if (!switcher32) unlink((game + "/Support/HeroesSwitcher.exe").c_str());
}

// A Wine user whose prefix may hold the game, registered for replays, and a
// replay below its Documents folder.
class PlaybackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    documents_ = user_.Documents() + "/Heroes of the Storm/Accounts/1/Replays/Multiplayer";
    ASSERT_EQ(0u, CreateDirectoryTree(documents_));
    replay_ = documents_ + "/" + kReplayName;
    WriteFile(replay_, ReadFile(testing_support::SharedReplaysDir() + "/" + kReplayName));
  }
  std::string InstallInPrefix() { return testing_support::InstallGameInPrefix(user_.prefix()); }

  PrivateWineUser user_;
  TempDir elsewhere_;
  std::string documents_;
  std::string replay_;
};

TEST_F(PlaybackFixture, GameFolderAndBuildDecideTheAnswer) {
  struct Case {
    const char* name;
    bool associated;      // installed in the prefix, registered for replays
    bool setting;         // installed elsewhere, named by the setting
    bool build;           // the replay's build installed
    bool switchers;       // both switchers present
    bool not_a_replay;    // the file handed over is no replay
    const char* message;  // null: playable
  };
  const Case cases[] = {
      {"association only", true, false, true, true, false, nullptr},
      {"setting only", false, true, true, true, false, nullptr},
      {"neither", false, false, true, true, false, kPlayNoGameFolder},
      {"build missing", true, false, false, true, false, kPlayVersionMismatch},
      {"not a replay", true, false, true, true, true, kPlayVersionMismatch},
      {"switcher missing", true, false, true, false, false, kPlayNoGameFolder},
  };
  for (const Case& c : cases) {
    for (const bool x64 : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (x64 ? " x64" : " x86"));
      PrivateWineUser user;
      TempDir other;
      std::string game_path;
      if (c.associated) {
        const std::string game = testing_support::InstallGameInPrefix(user.prefix());
        LayOutGame(game, c.build, c.switchers, c.switchers);
      }
      if (c.setting) {
        game_path = other.Child("HotS");
        LayOutGame(game_path, c.build, c.switchers, c.switchers);
      } else {
        game_path = other.Child("nothing here");
      }
      const std::string replay = other.Child(c.not_a_replay ? "junk.StormReplay" : kReplayName);
      WriteFile(replay, c.not_a_replay
                            ? std::string("not a replay at all")
                            : ReadFile(testing_support::SharedReplaysDir() + "/" + kReplayName));
      std::string answer;
      EXPECT_EQ(c.message == nullptr, CheckReplayLaunchable(replay, x64, game_path, &answer));
      if (c.message) {
        EXPECT_EQ(Answer(c.message), testing_support::ParseJson(answer));
      }
    }
  }
}

// A replay deleted, moved or renamed since the page listed it is said to be
// gone, with its path, whatever else would refuse it: not a build mismatch
// (its header cannot be read) nor a missing game.
TEST_F(PlaybackFixture, AReplayWhoseFileIsGoneIsSaidToBeGone) {
  LayOutGame(InstallInPrefix(), true, true, true);
  const struct {
    const char* what;
    std::string path;
    std::string game_path;
  } cases[] = {
      {"deleted, with the game", documents_ + "/deleted.StormReplay", ""},
      {"its folder gone", documents_ + "/gone/a.StormReplay", ""},
      {"no game either", documents_ + "/deleted.StormReplay", elsewhere_.Child("nothing")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string answer;
    EXPECT_FALSE(CheckReplayLaunchable(c.path, false, c.game_path, &answer));
    const Json::Value object = testing_support::ParseJson(answer);
    EXPECT_EQ(1, object["ret"].asInt());
    EXPECT_EQ(kReplayGoneText, object["message"].asString());
    EXPECT_TRUE(object[kReplayGoneKey].asBool());
    EXPECT_EQ(c.path, object["file"].asString());
  }
  // A file that is there but no replay is still refused for its build.
  const std::string junk = documents_ + "/junk.StormReplay";
  WriteFile(junk, "not a replay");
  std::string answer;
  EXPECT_FALSE(CheckReplayLaunchable(junk, false, "", &answer));
  EXPECT_EQ(Answer(kPlayVersionMismatch), testing_support::ParseJson(answer));
}

// A `wine` that records what it was started with, then ends with the exit
// code $FAKE_WINE_EXIT.
class FakeWine {
 public:
  FakeWine() {
    WriteScript(dir_.Child("wine"),
                "printf '%s\\0' \"$@\" > \"$FAKE_WINE_RECORD.argv\"\n"
                "pwd -P > \"$FAKE_WINE_RECORD.cwd\"\n"
                "printf '%s' \"$WINEPREFIX\" > \"$FAKE_WINE_RECORD.prefix\"\n"
                "exit 0\n");
  }
  std::vector<std::string> Argv() const {
    std::vector<std::string> argv;
    const std::string text = ReadFile(record_ + ".argv");
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
      argv.push_back(text.substr(start, end - start));
    return argv;
  }
  std::string Cwd() const {
    std::string cwd = ReadFile(record_ + ".cwd");
    if (!cwd.empty()) cwd.pop_back();
    return cwd;
  }
  std::string Prefix() const { return ReadFile(record_ + ".prefix"); }

 private:
  TempDir dir_;
  std::string record_ = dir_.Child("record");
  ScopedEnvVar wine_{"WINE", dir_.Child("wine")};
  ScopedEnvVar record_var_{"FAKE_WINE_RECORD", record_};
};

TEST_F(PlaybackFixture, HandsTheReplayToTheSwitcherUnderWine) {
  const std::string game = InstallInPrefix();
  LayOutGame(game, true, true, true);
  // Spaces, quotes and Chinese characters reach the switcher as they are.
  const std::string tricky = documents_ + "/录像 \"决赛\" it's 1.StormReplay";
  WriteFile(tricky, ReadFile(replay_));
  struct Case {
    std::string replay;
    bool x64;
    std::string switcher;
    std::string windows_path;
  };
  const std::string windows_folder =
      "C:\\users\\tester\\Documents\\Heroes of the Storm\\Accounts\\1\\Replays\\Multiplayer\\";
  const std::string outside = elsewhere_.Child(kReplayName);
  WriteFile(outside, ReadFile(replay_));
  std::string outside_windows = "Z:" + testing_support::RealPath(outside);
  for (char& c : outside_windows) c = c == '/' ? '\\' : c;
  const Case cases[] = {
      {replay_, false, game + "/Support/HeroesSwitcher.exe", windows_folder + kReplayName},
      {replay_, true, game + "/Support64/HeroesSwitcher_x64.exe", windows_folder + kReplayName},
      {tricky, false, game + "/Support/HeroesSwitcher.exe",
       windows_folder + "录像 \"决赛\" it's 1.StormReplay"},
      {outside, false, game + "/Support/HeroesSwitcher.exe", outside_windows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replay);
    FakeWine wine;
    bool started = false;
    std::string answer;
    PlayReplay(&answer, c.replay, c.x64, "", &started);
    EXPECT_TRUE(started);
    EXPECT_EQ(Answer(nullptr), testing_support::ParseJson(answer));
    EXPECT_EQ((std::vector<std::string>{c.switcher, "-run", c.windows_path}), wine.Argv());
    EXPECT_EQ(testing_support::RealPath(c.switcher.substr(0, c.switcher.rfind('/'))), wine.Cwd());
    EXPECT_EQ(user_.prefix(), wine.Prefix());
  }
}

TEST_F(PlaybackFixture, StartsTheGameFromTheSwitchersFolder) {
  const std::string game = elsewhere_.Child("HotS");
  LayOutGame(game, true, true, true);
  for (const bool x64 : {false, true}) {
    FakeWine wine;
    const std::string switcher = GameStartSwitcher(game, x64);
    ASSERT_EQ(game + (x64 ? "/Support64/HeroesSwitcher_x64.exe" : "/Support/HeroesSwitcher.exe"),
              switcher);
    ASSERT_TRUE(StartGameSwitcher(switcher, game));
    ASSERT_TRUE(testing_support::Eventually([&] { return wine.Argv().size() == 1; }));
    EXPECT_EQ(std::vector<std::string>{switcher}, wine.Argv());
    const std::string folder = switcher.substr(0, switcher.rfind('/'));
    EXPECT_TRUE(testing_support::Eventually(
        [&] { return wine.Cwd() == testing_support::RealPath(folder); }));
    EXPECT_TRUE(testing_support::Eventually([&] { return wine.Prefix() == user_.prefix(); }));
  }
  // Only the setting's own folder starts the game.
  EXPECT_EQ("", GameStartSwitcher("", false));
  EXPECT_EQ("", GameStartSwitcher(elsewhere_.Child("missing"), false));
}

TEST_F(PlaybackFixture, ASwitcherThatCannotStartIsReported) {
  const std::string game = InstallInPrefix();
  LayOutGame(game, true, true, true);
  ScopedEnvVar wine("WINE", elsewhere_.Child("no-wine-here"));
  bool started = true;
  std::string answer;
  PlayReplay(&answer, replay_, false, "", &started);
  EXPECT_FALSE(started);
  EXPECT_EQ(Answer(kPlayStartFailed), testing_support::ParseJson(answer));
}

// The polls under a clock and a process list of the test's own: tasks run
// in order of their due time, and the game runs while the test says so.
class FakePlay : public GamePlayEnvironment {
 public:
  void PostWorkerTask(int delay_ms, std::function<void()> task) override {
    tasks_.emplace(std::make_pair(now_ + delay_ms, sequence_++), std::move(task));
  }
  bool IsProcessRunning(const std::string& exe_file) override {
    if (exe_file == "HeroesOfTheStorm.exe") queries.push_back(now_);
    return game_from_ >= 0 && now_ >= game_from_ && (game_until_ < 0 || now_ < game_until_) &&
           exe_file == running_name_;
  }
  std::string GamePathSetting() override { return game_path_; }
  void SendPlayAnswer(const std::string& answer) override {
    const Json::Value object = testing_support::ParseJson(answer);
    const int ret = object["ret"].asInt();
    Log((ret == 1 ? "refused " : "answer " + std::to_string(ret) + " ") +
        object["message"].asString());
  }
  std::atomic<int>& GameStartWaits() override { return waits; }
  void SendGameRunning(bool running) override { Log(running ? "running" : "not running"); }
  void AlertNoGame() override { Log("alert"); }
  bool StartSwitcher(const std::string& switcher) override {
    Log("start " + switcher.substr(switcher.rfind('/') + 1));
    return true;
  }
  std::string HandOverReplay(const std::string& replay, bool, bool* started) override {
    Log("hand over " + replay.substr(replay.rfind('/') + 1));
    *started = hand_over_starts_;
    return hand_over_starts_
               ? "{\"ret\": 0}"
               : std::string("{\"ret\": 1, \"message\": \"") + kPlayStartFailed + "\"}";
  }

  // Runs every task due up to `until`.
  void RunUntil(long until) {
    while (!tasks_.empty() && tasks_.begin()->first.first <= until) {
      auto next = tasks_.begin();
      now_ = next->first.first;
      std::function<void()> task = std::move(next->second);
      tasks_.erase(next);
      task();
    }
    now_ = until;
  }
  bool Idle() const { return tasks_.empty(); }
  // Polls still due hold the environment itself; a test that ends before
  // them lets them go.
  void DropPendingTasks() { tasks_.clear(); }

  std::vector<std::string> log;
  std::atomic<int> waits{0};
  // When the 32-bit game was looked for.
  std::vector<long> queries;
  long game_from_ = -1;
  long game_until_ = -1;
  std::string running_name_ = "HeroesOfTheStorm.exe";
  std::string game_path_;
  bool hand_over_starts_ = true;

 private:
  void Log(const std::string& what) { log.push_back(std::to_string(now_) + " " + what); }

  long now_ = 0;
  long sequence_ = 0;
  std::map<std::pair<long, long>, std::function<void()>> tasks_;
};

class PollFixture : public PlaybackFixture {
 protected:
  void SetUp() override {
    PlaybackFixture::SetUp();
    game_ = InstallInPrefix();
    LayOutGame(game_, true, true, true);
    play_->game_path_ = game_;
  }
  void TearDown() override {
    play_->DropPendingTasks();
    PlaybackFixture::TearDown();
  }
  std::string game_;
  std::shared_ptr<FakePlay> play_ = std::make_shared<FakePlay>();
};

TEST_F(PollFixture, AGameThatRunsGetsTheReplayOnceAfterTenMilliseconds) {
  play_->game_from_ = 0;
  RequestReplayPlay(play_, replay_, false);
  play_->RunUntil(60000);
  EXPECT_EQ((std::vector<std::string>{std::string("10 hand over ") + kReplayName}), play_->log);
  EXPECT_TRUE(play_->Idle());
}

TEST_F(PollFixture, TheGameIsStartedAndPolledUntilItRuns) {
  play_->game_from_ = 8000;
  play_->game_until_ = 9500;
  RequestReplayPlay(play_, replay_, false);
  play_->RunUntil(60000);
  // The page hears that the client waits, and when the game came; the
  // game poll does not take the game still starting for one that ended.
  EXPECT_EQ(
      (std::vector<std::string>{std::string("0 answer 2 ") + kPlayWaitingForGame, "0 running",
                                "0 start HeroesSwitcher.exe", "9000 answer 0 ",
                                std::string("9000 hand over ") + kReplayName, "10000 not running"}),
      play_->log);
  EXPECT_TRUE(play_->Idle());
}

TEST_F(PollFixture, PollingEndsOnceTheCountPassesSeven) {
  RequestReplayPlay(play_, replay_, false);
  play_->RunUntil(60000);
  EXPECT_TRUE(play_->Idle());
  // The request's own look, then eight play polls two seconds apart after
  // the first five; the game poll's every five seconds between them.
  EXPECT_EQ((std::vector<long>{0, 5000, 5000, 7000, 9000, 10000, 11000, 13000, 15000, 15000, 17000,
                               19000, 20000}),
            play_->queries);
  // The page is told that the game did not start, and only then that it
  // does not run.
  EXPECT_EQ((std::vector<std::string>{std::string("0 answer 2 ") + kPlayWaitingForGame, "0 running",
                                      "0 start HeroesSwitcher.exe",
                                      std::string("19000 refused ") + kPlayGameDidNotStart,
                                      "20000 not running"}),
            play_->log);
  EXPECT_EQ(0, play_->waits);
}

TEST_F(PollFixture, RequestsSideBySideEachGetTheirOwnPolls) {
  RequestReplayPlay(play_, replay_, false);
  play_->RunUntil(15000);
  // A second request late in the first one's polling still waits its full
  // time for the game.
  RequestReplayPlay(play_, replay_, false);
  play_->game_from_ = 33000;
  play_->RunUntil(34000);
  const std::string hand_over = std::string("34000 hand over ") + kReplayName;
  EXPECT_EQ(hand_over, play_->log.back());
  // The game was started once, for the first request.
  EXPECT_EQ(1, std::count(play_->log.begin(), play_->log.end(), "0 start HeroesSwitcher.exe"));
  for (const std::string& line : play_->log) EXPECT_EQ(std::string::npos, line.find("15000 start"));
}

// While a play request waits for the game it started, a second press of
// the start (or menu command 4) starts nothing more, and a second play
// request waits for the same start.
TEST_F(PollFixture, NothingStartsAnotherGameWhileOneIsStarting) {
  RequestReplayPlay(play_, replay_, false);
  play_->RunUntil(1000);
  PlayGame(play_, false);
  RequestReplayPlay(play_, replay_, false);
  play_->game_from_ = 12000;
  play_->RunUntil(60000);
  int starts = 0;
  int hand_overs = 0;
  for (const std::string& line : play_->log) {
    starts += line.find(" start ") != std::string::npos ? 1 : 0;
    hand_overs += line.find("hand over") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(1, starts);
  EXPECT_EQ(2, hand_overs);
  EXPECT_EQ(0, play_->waits);
  // Once the wait is over a start starts the game again.
  play_->game_from_ = -1;
  PlayGame(play_, false);
  EXPECT_EQ("60000 start HeroesSwitcher.exe", play_->log.back());
}

TEST_F(PollFixture, AFailedHandOverIsReportedAndEndsPolling) {
  play_->game_from_ = 0;
  play_->running_name_ = "HeroesOfTheStorm_x64.exe";
  play_->hand_over_starts_ = false;
  RequestReplayPlay(play_, replay_, true);
  play_->RunUntil(60000);
  EXPECT_EQ((std::vector<std::string>{std::string("10 hand over ") + kReplayName,
                                      std::string("10 refused ") + kPlayStartFailed}),
            play_->log);
  EXPECT_TRUE(play_->Idle());
}

TEST_F(PollFixture, ARefusedReplayStartsNothing) {
  play_->game_path_ = "";
  RequestReplayPlay(play_, elsewhere_.Child("missing.StormReplay"), false);
  play_->RunUntil(60000);
  EXPECT_EQ((std::vector<std::string>{std::string("0 refused ") + kReplayGoneText}), play_->log);
}

TEST_F(PollFixture, GameStartTellsThePageWhileTheGameRuns) {
  play_->game_from_ = 1000;
  play_->game_until_ = 12000;
  PlayGame(play_, false);
  play_->RunUntil(60000);
  EXPECT_EQ((std::vector<std::string>{"0 running", "0 start HeroesSwitcher.exe", "5000 running",
                                      "10000 running", "15000 not running"}),
            play_->log);
  EXPECT_TRUE(play_->Idle());
}

TEST_F(PollFixture, GameStartWithoutSwitcherAlertsEvenWhenTheAssociationKnowsTheGame) {
  play_->game_path_ = "";
  PlayGame(play_, false);
  play_->RunUntil(60000);
  EXPECT_EQ((std::vector<std::string>{"0 running", "0 alert", "100 not running"}), play_->log);
}

}  // namespace
