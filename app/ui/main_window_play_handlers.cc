// Playing a replay, starting the game, and the new replays the game writes
// while the client runs.
#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "app/net/curl_http_client.h"
#include "app/replay/replay_document.h"
#include "app/replay/replay_file_name.h"
#include "app/replay/replay_file_ops.h"
#include "app/replay/replay_folder.h"
#include "app/replay/replay_page_name.h"
#include "app/replay/replay_playback.h"
#include "app/replay/replay_watch.h"
#include "app/replay/unreadable_replays.h"
#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "foundation/module_directory.h"
#include "foundation/process_util.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/debug_output.h"

namespace {

constexpr char kPlayReplayMessage[] = "tb.action.play_local_video";
constexpr char kPlayGameMessage[] = "tb.action.play_game";
constexpr char kReplayAddedMessage[] = "tb.action.notifyReplayAdd";
constexpr char kReplayChangedMessage[] = "tb.action.notifyReplayChanged";
constexpr char kReplayWritingMessage[] = "tb.action.notifyReplayWriting";
constexpr char kPlayOutsideText[] = "只能播放录像文件夹中的录像，或下载到程序文件夹中的录像";
// Replays of games against computer players are not announced.
constexpr int kReplayTypeAgainstComputer = 0;

// The polls' view of the program: the window, the page that asked and the
// settings, all held by reference, so the window may end while a poll still
// waits.
class MainWindowGamePlay : public GamePlayEnvironment {
 public:
  MainWindowGamePlay(CefRefPtr<CDuzeVuDuzazMainWindow> window, CefRefPtr<CefBrowser> browser,
                     CefRefPtr<CTamblinHOSSettings> settings,
                     std::shared_ptr<std::atomic<int>> game_start_waits)
      : window_(std::move(window)),
        browser_(std::move(browser)),
        settings_(std::move(settings)),
        game_start_waits_(std::move(game_start_waits)) {}

  void PostWorkerTask(int delay_ms, std::function<void()> task) override {
    CefPostDelayedTask(
        TID_FILE_USER_BLOCKING,
        NewCefRunnableFunction([](const std::function<void()>& run) { run(); }, std::move(task)),
        delay_ms);
  }
  bool IsProcessRunning(const std::string& exe_file) override {
    return ::IsProcessRunning(exe_file);
  }
  std::string GamePathSetting() override {
    std::string game_path;
    if (settings_) settings_->GetGamePath(&game_path);
    return game_path;
  }
  void SendPlayAnswer(const std::string& answer) override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kPlayReplayMessage);
    message->GetArgumentList()->SetString(0, answer);
    Send(message);
  }
  std::atomic<int>& GameStartWaits() override { return *game_start_waits_; }
  void SendGameRunning(bool running) override {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kPlayGameMessage);
    message->GetArgumentList()->SetBool(0, running);
    Send(message);
  }
  void AlertNoGame() override {
    if (browser_) {
      CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
      if (frame) frame->ExecuteJavaScript(kNoGameAlertScript, std::string(), 0);
    }
    window_->PostShowOptions(browser_);
  }
  bool StartSwitcher(const std::string& switcher) override {
    return StartGameSwitcher(switcher, GamePathSetting());
  }
  std::string HandOverReplay(const std::string& replay, bool x64, bool* started) override {
    std::string answer;
    return PlayReplay(&answer, replay, x64, GamePathSetting(), started);
  }

 private:
  // The browser takes messages from any thread and drops them once its
  // page is gone.
  void Send(CefRefPtr<CefProcessMessage> message) {
    if (browser_) browser_->SendProcessMessage(PID_RENDERER, std::move(message));
  }

  const CefRefPtr<CDuzeVuDuzazMainWindow> window_;
  const CefRefPtr<CefBrowser> browser_;
  const CefRefPtr<CTamblinHOSSettings> settings_;
  const std::shared_ptr<std::atomic<int>> game_start_waits_;
};

// The places a page may have the game open a replay from: the replay folder
// it lists, and the folders under the program folder that downloads go to.
bool IsPlayableReplayPlace(const std::string& replay, const std::string& game_path) {
  if (IsReplayInFolder(replay, GetReplayFolder(game_path))) return true;
  const std::string program_folder = GetModuleDirectoryA();
  return IsReplayInFolder(replay, program_folder) &&
         ns_http_client::IsDownloadFolder(program_folder, ParentFolder(replay));
}

}  // namespace

bool CDuzeVuDuzazMainWindow::X64ClientSetting() const {
  bool x64 = false;
  if (settings_) settings_->GetX64Client(&x64);
  return x64;
}

std::shared_ptr<GamePlayEnvironment> CDuzeVuDuzazMainWindow::GamePlay() {
  return std::make_shared<MainWindowGamePlay>(this, GetPageBrowser(), settings_, game_start_waits_);
}

void CDuzeVuDuzazMainWindow::OnPlayReplayFileRQ(CefRefPtr<CefBrowser>, CefProcessId,
                                                CefRefPtr<CefProcessMessage> message) {
  win::OutputDebugStringW("OnPlayReplayFileRQ");
  const std::string replay = ReplayFileOfPageName(PageArgumentString(message, 0));
  const std::shared_ptr<GamePlayEnvironment> play = GamePlay();
  const bool x64 = X64ClientSetting();
  const std::string game_path = play->GamePathSetting();
  // Finding the replay folder may walk the launchers' folders: the place is
  // judged on the worker, and the request goes on on this thread.
  play->PostWorkerTask(0, [play, replay, x64, game_path] {
    // A file gone meanwhile is answered as gone by the request itself.
    if (!IsPlayableReplayPlace(replay, game_path) && !IsReplayFileGone(replay)) {
      play->SendPlayAnswer(PlayRefusal(kPlayOutsideText));
      return;
    }
    CefPostTask(TID_UI, NewCefRunnableFunction(
                            [play, replay, x64] { RequestReplayPlay(play, replay, x64); }));
  });
}

void CDuzeVuDuzazMainWindow::OnPlayGame(CefRefPtr<CefBrowser>, CefProcessId,
                                        CefRefPtr<CefProcessMessage>) {
  StartGame();
}

void CDuzeVuDuzazMainWindow::StartGame() {
  const std::shared_ptr<GamePlayEnvironment> play = GamePlay();
  const bool x64 = X64ClientSetting();
  play->PostWorkerTask(0, [play, x64] { PlayGame(play, x64); });
}

void CDuzeVuDuzazMainWindow::OnNewReplay(const std::string& path) {
  if (IsReplayOfType(path, kReplayTypeAgainstComputer)) return;
  NoticeToPage(kReplayAddedMessage, path);
}

void CDuzeVuDuzazMainWindow::OnReplayChanged(const std::string& path) {
  // A failure remembered of the content before is dropped now, not only
  // once the page reads the row again: the page may have no row for it.
  ReplayFailedBefore(path);
  NoticeToPage(kReplayChangedMessage, path);
}

void CDuzeVuDuzazMainWindow::OnReplayWriting(const std::string& path) {
  NoticeToPage(kReplayWritingMessage, path);
}

void CDuzeVuDuzazMainWindow::NoticeToPage(const char* name, const std::string& path) {
  // The page is reached from the UI thread, where the window's browser is
  // looked up; a window ended meanwhile has none and the notice is dropped.
  CefPostTask(TID_UI,
              NewCefRunnableFunction(
                  [](CefRefPtr<CDuzeVuDuzazMainWindow> window, const std::string& message,
                     const std::string& replay) {
                    CefRefPtr<CefProcessMessage> notice = CefProcessMessage::Create(message);
                    std::string displaced;
                    notice->GetArgumentList()->SetString(0, ReplayPageName(replay, &displaced));
                    // The name stands for another file yet: a fresh
                    // list first gives that file a name of its own
                    // and this one its row, which the notice then
                    // has read anew.
                    if (displaced.empty()) {
                      SendToPage(window->GetPageBrowser(), notice);
                    } else {
                      window->SendReplayListThen(notice);
                    }
                  },
                  CefRefPtr<CDuzeVuDuzazMainWindow>(this), std::string(name), path));
}
