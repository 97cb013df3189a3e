// The main page's replay list, the folder it comes from, and the actions on
// one replay: details, rename, delete, and whether a download is already
// there.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/replay/download_check.h"
#include "app/replay/replay_document.h"
#include "app/replay/replay_file_ops.h"
#include "app/replay/replay_folder.h"
#include "app/replay/replay_list.h"
#include "app/replay/replay_page_name.h"
#include "app/replay/replay_parser.h"
#include "app/replay/replay_watch.h"
#include "app/replay/replay_worker_process.h"
#include "app/replay/unreadable_replays.h"
#include "app/ui/main_window.h"
#include "app/ui/page_message.h"

namespace {

CefRefPtr<CefProcessMessage> TextAnswer(const std::string& name, const std::string& text) {
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(name);
  answer->GetArgumentList()->SetString(0, text);
  return answer;
}

// The answer to a details request for the file the page named `asked`.
CefRefPtr<CefProcessMessage> DetailsAnswer(const std::string& name, const std::string& asked,
                                           bool parsed, bool gone, const std::string& text) {
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(name);
  answer->GetArgumentList()->SetBool(0, parsed);
  answer->GetArgumentList()->SetString(1, text);
  // The file's own failure text stays; the third argument tells the page
  // that the file is no longer there, which no other failure means.
  answer->GetArgumentList()->SetBool(2, gone);
  // The file asked about, as asked: answers come as they are ready, and
  // a failure's text names no file.
  answer->GetArgumentList()->SetString(3, asked);
  return answer;
}

}  // namespace

std::string CDuzeVuDuzazMainWindow::GamePathSetting() const {
  std::string game_path;
  if (settings_) settings_->GetGamePath(&game_path);
  return game_path;
}

void CDuzeVuDuzazMainWindow::OnGetLocalVideoList(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                 CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  const std::string game_path = GamePathSetting();
  AnswerPageFromWorker(browser,
                       [name, game_path] { return TextAnswer(name, ListReplaysJson(game_path)); });
}

void CDuzeVuDuzazMainWindow::SendReplayListThen(CefRefPtr<CefProcessMessage> then) {
  const std::string game_path = GamePathSetting();
  CefRefPtr<CefBrowser> browser = GetPageBrowser();
  std::function<void(CefRefPtr<CefProcessMessage>)> send = PageSenderForAnyThread(browser);
  // Both go to the page from the UI thread in the order posted.
  AnswerPageFromWorker(browser, [send, game_path, then] {
    send(TextAnswer("tb.action.get_local_video_list", ListReplaysJson(game_path)));
    return then;
  });
}

void CDuzeVuDuzazMainWindow::OnGetReplayFolder(CefRefPtr<CefBrowser> browser, CefProcessId,
                                               CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  const std::string game_path = GamePathSetting();
  // The search walks the launchers' folders, which is no work for this thread.
  AnswerPageFromWorker(browser, [name, game_path] {
    const ReplayFolderNotice notice = DescribeReplayFolder(game_path);
    CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(name);
    answer->GetArgumentList()->SetBool(0, notice.found);
    answer->GetArgumentList()->SetString(1, notice.text);
    answer->GetArgumentList()->SetString(2, notice.folder);
    return answer;
  });
}

void CDuzeVuDuzazMainWindow::OnGetReplayDetails(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  // The path stays UTF-8 on its way to the parse: every name the file
  // system holds must reach its file.
  const std::string asked = PageArgumentString(message, 0);
  const std::string path = ReplayFileOfPageName(asked);
  std::function<void(CefRefPtr<CefProcessMessage>)> send = PageSenderForAnyThread(browser);
  const std::shared_ptr<std::atomic<bool>> abandoned = replay_reading_abandoned_;
  const bool posted =
      replay_readers_.Post([name, asked, path, send, abandoned]() -> OrderedWorkPool::Delivery {
        if (abandoned->load()) return nullptr;
        std::string text;
        int result = 0;
        ReplayFileStamp read;
        StampReplayFile(path, &read);
        bool parsed = false;
        {
          const ScopedReplayAbandonFlag abandon(abandoned);
          parsed = ReplayToJson(path, &text, &result);
        }
        // An abandoned read failed for no fault of the file's.
        if (abandoned->load()) return nullptr;
        // A part of a replay still being written: the page hears so (before
        // this answer) and is told again once the file has settled; the part's
        // failure is the file's no more than the abandoned read's.
        const bool gone = !parsed && IsReplayFileGone(path);
        if (parsed || gone || !ReplayStillBeingWritten(path))
          NoteReplayParseResult(path, result, read);
        // Sent at once rather than in the order asked: a replay that keeps its
        // reader busy must hold back no other answer.
        send(DetailsAnswer(name, asked, parsed, gone, text));
        return nullptr;
      });
  if (posted || abandoned->load()) return;
  // Not one reader thread could be started (a process limit reached): the
  // read fails as one whose worker could not start, and is not remembered.
  std::string text;
  GetParseReplayMessage(kReplayWorkerUnavailable, &text);
  send(DetailsAnswer(name, asked, false, IsReplayFileGone(path), text));
}

void CDuzeVuDuzazMainWindow::AbandonReplayReading() { replay_reading_abandoned_->store(true); }

// Only replays of the replay folder the page lists are renamed or deleted.
// Finding that folder may walk the launchers' folders, so the work goes to
// the file thread, whose order keeps the answers in the order asked.
void CDuzeVuDuzazMainWindow::OnRenameLocalVideo(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  const std::string game_path = GamePathSetting();
  const std::string path = ReplayFileOfPageName(PageArgumentString(message, 0));
  const std::string title = PageArgumentString(message, 1);
  AnswerPageFromWorker(browser, [name, game_path, path, title] {
    return TextAnswer(name, RenameReplayIn(GetReplayFolder(game_path), path, title));
  });
}

void CDuzeVuDuzazMainWindow::OnDeleteLocalVideo(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                CefRefPtr<CefProcessMessage> message) {
  const std::string name = message->GetName();
  const std::string game_path = GamePathSetting();
  const std::string path = ReplayFileOfPageName(PageArgumentString(message, 0));
  AnswerPageFromWorker(browser, [name, game_path, path] {
    return TextAnswer(name, DeleteReplayIn(GetReplayFolder(game_path), path));
  });
}

void CDuzeVuDuzazMainWindow::OnIsUrlAlreadyDownloaded(CefRefPtr<CefBrowser> browser, CefProcessId,
                                                      CefRefPtr<CefProcessMessage> message) {
  const std::string relative_path = PageArgumentString(message, 2);
  DownloadedFileCheck check = CheckDownloadedFile(relative_path);
  // Without a file name the path is the program folder itself, which is
  // no download.
  if (relative_path.empty()) check.exists = false;
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(message->GetName());
  answer->GetArgumentList()->SetBool(0, check.exists);
  answer->GetArgumentList()->SetString(1, PageArgumentString(message, 0));
  answer->GetArgumentList()->SetString(2, PageArgumentString(message, 1));
  answer->GetArgumentList()->SetString(3, check.full_path);
  SendToPage(browser, answer);
}
