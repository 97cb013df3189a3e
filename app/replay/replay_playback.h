// Playing a replay and starting the game: the checks before a replay is
// handed to the game's switcher, the hand-over itself, and the polls that
// wait for the game process, each telling the main page how it went.
//
// The switcher is a Windows program and runs under Wine in the game's
// prefix (win::FindGamePrefix), with the replay's path in its Windows form
// as one argument of its own: no path is ever pasted into a command line.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// Answers for the main page (JSON objects, pretty-printed).
constexpr char kPlayNoGameFolder[] = "没有找到游戏安装路径";
constexpr char kPlayVersionMismatch[] = "游戏录像版本不匹配";
constexpr char kPlayStartFailed[] = "启动游戏失败";
// While a play request waits for the game it started ("ret" kPlayWaitingRet),
// and when its polls ended without the game ("ret" 1). Once the game is
// found, the waiting request's answer is "ret" 0 before the hand-over.
constexpr int kPlayWaitingRet = 2;
constexpr char kPlayWaitingForGame[] = "正在等待游戏启动…";
constexpr char kPlayGameDidNotStart[] = "游戏没有启动，录像未播放";
// Run in the main page when the game start finds no switcher.
constexpr char kNoGameAlertScript[] = "alert('未检测到游戏，请重新设置游戏目录！');";

// The polls' timings, in milliseconds.
constexpr int kPlayPollWhenRunningMs = 10;
constexpr int kPlayPollAfterStartMs = 5000;
constexpr int kPlayPollRepeatMs = 2000;
// A play request polls while its count of polls is at most this.
constexpr int kPlayPollLastCount = 7;
constexpr int kGamePollRepeatMs = 5000;
constexpr int kGamePollWithoutGameMs = 100;

// The page's answer to a play request refused with `message` ("ret" 1).
std::string PlayRefusal(const char* message);

// Checks that the replay at `replay` can be handed over: a game folder
// (FindGameFolder), a readable header whose build is installed there, and
// the switcher of the client variant. False with `answer` set to the
// page's object otherwise; a missing switcher answers like a missing game
// folder, which is what the user has to mend.
bool CheckReplayLaunchable(const std::string& replay, bool x64, const std::string& game_path,
                           std::string* answer);

// Hands the replay to the switcher and waits for the switcher to end.
// `started`, when given, receives whether the switcher was started. The
// answer: "ret" 0 when it started, else the failed check's object or the
// one for a failed start.
std::string PlayReplay(std::string* answer, const std::string& replay, bool x64,
                       const std::string& game_path, bool* started);

// The switcher that starts the game: the game_path setting's own switcher
// of the variant; empty when the setting is empty or nothing is there.
std::string GameStartSwitcher(const std::string& game_path, bool x64);

// What the polls need from the program around them; the tests replace it
// with a clock and a process list of their own.
class GamePlayEnvironment {
 public:
  virtual ~GamePlayEnvironment() = default;
  // Runs `task` on the file-user-blocking thread after `delay_ms`.
  virtual void PostWorkerTask(int delay_ms, std::function<void()> task) = 0;
  // Whether a process of that executable name runs.
  virtual bool IsProcessRunning(const std::string& exe_file) = 0;
  // The game_path setting as it is now.
  virtual std::string GamePathSetting() = 0;
  // "tb.action.play_local_video" [answer] to the main page.
  virtual void SendPlayAnswer(const std::string& answer) = 0;
  // How many play requests, program-wide, wait for a game that was
  // started for them; while any does, no other start begins.
  virtual std::atomic<int>& GameStartWaits() = 0;
  // "tb.action.play_game" [running] to the main page.
  virtual void SendGameRunning(bool running) = 0;
  // kNoGameAlertScript in the main page, then the options view.
  virtual void AlertNoGame() = 0;
  // Starts the game's switcher with no arguments and no wait; true when it
  // started.
  virtual bool StartSwitcher(const std::string& switcher) = 0;
  // Hands the replay over as PlayReplay does.
  virtual std::string HandOverReplay(const std::string& replay, bool x64, bool* started) = 0;
};

// The page asked to play `replay`: checks it, then hands it over once the
// game runs (starting the game first when it does not, and telling the page
// that it waits and how the wait ended). UI thread.
void RequestReplayPlay(const std::shared_ptr<GamePlayEnvironment>& environment,
                       const std::string& replay, bool x64);

// Starts the game (menu command 4, "tb.action.play_game") and polls until
// it has ended; nothing when a play request still waits for the game it
// started. Any thread.
void PlayGame(const std::shared_ptr<GamePlayEnvironment>& environment, bool x64);

// Starts `switcher` with no arguments under Wine in the game's prefix (the
// one win::FindGamePrefix finds with `game_path`), from its own folder,
// without waiting. True when it started.
bool StartGameSwitcher(const std::string& switcher, const std::string& game_path);
