#include "app/replay/replay_playback.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "app/replay/replay_file_ops.h"
#include "app/replay/replay_header_decoder.h"
#include "app/replay/replay_info.h"
#include "app/settings/game_folder.h"
#include "app/settings/game_installation.h"
#include "foundation/zelvo/version_number.h"
#include "platform/base/file_util.h"
#include "platform/base/json/json_writer.h"
#include "platform/win/debug_output.h"
#include "platform/win/process_launch.h"
#include "platform/win/wine_prefix.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string Answer(int ret, const char* message) {
  base::Value answer(base::Value::Type::kDictionary);
  answer.Set("ret", base::Value(ret));
  answer.Set("message", base::Value(message));
  return base::JSONWriter::WritePrettyPrinted(answer);
}

std::string Refusal(const char* message) { return Answer(1, message); }

std::string Success() {
  base::Value answer(base::Value::Type::kDictionary);
  answer.Set("ret", base::Value(0));
  return base::JSONWriter::WritePrettyPrinted(answer);
}

// The checks shared by the check and the hand-over; the switcher's path
// when they pass, else empty with `answer` set.
std::string CheckedSwitcher(const std::string& replay, bool x64, const std::string& game_path,
                            std::string* answer) {
  // Checked first: no game folder nor build check means anything for a
  // file that is no longer there, and the page drops its row on this answer.
  if (IsReplayFileGone(replay)) {
    base::Value gone(base::Value::Type::kDictionary);
    gone.Set("ret", base::Value(1));
    gone.Set("message", base::Value(kReplayGoneText));
    gone.Set(kReplayGoneKey, base::Value(true));
    gone.Set("file", base::Value(replay));
    *answer = base::JSONWriter::WritePrettyPrinted(gone);
    return std::string();
  }
  const std::string game_folder = FindGameFolder(game_path);
  if (game_folder.empty()) {
    *answer = Refusal(kPlayNoGameFolder);
    return std::string();
  }
  ReplayInfo info;
  info.Reset();
  if (ReadReplayHeader(replay, &info) != kReplayHeaderRead) {
    *answer = Refusal(kPlayVersionMismatch);
    return std::string();
  }
  zelvo::VersionNumber version;
  version.Parse(info.ver, "-_.");
  if (!IsBuildInstalled(game_folder, version.build)) {
    *answer = Refusal(kPlayVersionMismatch);
    return std::string();
  }
  const std::string switcher = GameSwitcherPath(game_folder, x64);
  if (!Exists(switcher)) {
    *answer = Refusal(kPlayNoGameFolder);
    return std::string();
  }
  return switcher;
}

bool StartSwitcher(const std::string& switcher, const std::vector<std::string>& arguments,
                   const std::string& game_path, win::DWORD wait_ms) {
  const std::string prefix = win::FindGamePrefix(game_path).folder;
  const std::vector<std::string> environment = win::GameProgramEnvironment(prefix);
  return win::StartProgram(switcher, arguments, base::RemoveLastComponent(switcher), wait_ms,
                           nullptr, &environment);
}

// One play request: its own count of polls, so that requests side by side
// do not cut each other short.
struct PlayRequest {
  std::shared_ptr<GamePlayEnvironment> environment;
  std::string replay;
  bool x64 = false;
  int polls = 0;
  // The request started the game and waits for it.
  bool waiting = false;
};

void EndWait(PlayRequest* request) {
  if (!request->waiting) return;
  request->waiting = false;
  --request->environment->GameStartWaits();
}

void PollPlayReplay(const std::shared_ptr<PlayRequest>& request) {
  GamePlayEnvironment& environment = *request->environment;
  const bool running = environment.IsProcessRunning(GameProcessName(request->x64));
  ++request->polls;
  if (running) {
    if (request->waiting) {
      EndWait(request.get());
      environment.SendPlayAnswer(Success());
    }
    // One hand-over per request: the switcher plays the replay in the game
    // that runs, and handing it over again would restart the replay.
    bool started = false;
    const std::string answer = environment.HandOverReplay(request->replay, request->x64, &started);
    if (!started) environment.SendPlayAnswer(answer);
    return;
  }
  if (request->polls <= kPlayPollLastCount) {
    environment.PostWorkerTask(kPlayPollRepeatMs, [request] { PollPlayReplay(request); });
    return;
  }
  // The game never came: without a word the player would not know that the
  // replay was not played, nor that another press may start the game.
  if (request->waiting) {
    EndWait(request.get());
    environment.SendPlayAnswer(Refusal(kPlayGameDidNotStart));
  }
}

void PollGameRunning(const std::shared_ptr<GamePlayEnvironment>& environment) {
  const bool running = environment->IsProcessRunning(kGameProcessName64) ||
                       environment->IsProcessRunning(kGameProcessName32);
  // A game still starting for a play request is not a game that ended:
  // the poll goes on until that wait is over.
  if (!running && environment->GameStartWaits() > 0) {
    environment->PostWorkerTask(kGamePollRepeatMs, [environment] { PollGameRunning(environment); });
    return;
  }
  environment->SendGameRunning(running);
  if (running) {
    environment->PostWorkerTask(kGamePollRepeatMs, [environment] { PollGameRunning(environment); });
  }
}

void StartGameAndPoll(const std::shared_ptr<GamePlayEnvironment>& environment, bool x64) {
  win::OutputDebugStringW("PlayGame");
  environment->SendGameRunning(true);
  const std::string switcher = GameStartSwitcher(environment->GamePathSetting(), x64);
  if (!switcher.empty()) {
    // A start that fails shows in the poll, which then finds no game.
    environment->StartSwitcher(switcher);
    environment->PostWorkerTask(kGamePollRepeatMs, [environment] { PollGameRunning(environment); });
    return;
  }
  environment->AlertNoGame();
  environment->PostWorkerTask(kGamePollWithoutGameMs,
                              [environment] { PollGameRunning(environment); });
}

}  // namespace

std::string PlayRefusal(const char* message) { return Answer(1, message); }

bool CheckReplayLaunchable(const std::string& replay, bool x64, const std::string& game_path,
                           std::string* answer) {
  return !CheckedSwitcher(replay, x64, game_path, answer).empty();
}

std::string PlayReplay(std::string* answer, const std::string& replay, bool x64,
                       const std::string& game_path, bool* started) {
  bool launched = false;
  const std::string switcher = CheckedSwitcher(replay, x64, game_path, answer);
  if (!switcher.empty()) {
    const std::string prefix = win::FindGamePrefix(game_path).folder;
    launched = StartSwitcher(switcher,
                             {kSwitcherPlayParameter, win::WindowsPathFromUnixPath(prefix, replay)},
                             game_path, win::INFINITE);
    *answer = launched ? Success() : Refusal(kPlayStartFailed);
  }
  if (started) *started = launched;
  return *answer;
}

std::string GameStartSwitcher(const std::string& game_path, bool x64) {
  if (game_path.empty()) return std::string();
  const std::string switcher = GameSwitcherPath(game_path, x64);
  return Exists(switcher) ? switcher : std::string();
}

bool StartGameSwitcher(const std::string& switcher, const std::string& game_path) {
  return StartSwitcher(switcher, {}, game_path, 0);
}

void RequestReplayPlay(const std::shared_ptr<GamePlayEnvironment>& environment,
                       const std::string& replay, bool x64) {
  std::string answer;
  if (!CheckReplayLaunchable(replay, x64, environment->GamePathSetting(), &answer)) {
    environment->SendPlayAnswer(answer);
    return;
  }
  auto request = std::make_shared<PlayRequest>();
  request->environment = environment;
  request->replay = replay;
  request->x64 = x64;
  if (environment->IsProcessRunning(GameProcessName(x64))) {
    environment->PostWorkerTask(kPlayPollWhenRunningMs, [request] { PollPlayReplay(request); });
    return;
  }
  // A game already starting for an earlier request is waited for, not
  // started a second time.
  const bool starting = environment->GameStartWaits()++ > 0;
  request->waiting = true;
  environment->SendPlayAnswer(Answer(kPlayWaitingRet, kPlayWaitingForGame));
  if (!starting) StartGameAndPoll(environment, x64);
  environment->PostWorkerTask(kPlayPollAfterStartMs, [request] { PollPlayReplay(request); });
}

void PlayGame(const std::shared_ptr<GamePlayEnvironment>& environment, bool x64) {
  if (environment->GameStartWaits() > 0) {
    win::OutputDebugStringW("PlayGame: the game is starting already");
    return;
  }
  StartGameAndPoll(environment, x64);
}
