// The main page's settings: reading them with the program's version, and
// taking the ones the user applied.
#include <utility>

#include "app/replay/replay_watch.h"
#include "app/settings/page_settings.h"
#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "app/ui/program_version.h"
#include "platform/base/logging.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"

namespace {

constexpr char kShowOptions[] = "tb.action.showOptions";
constexpr char kVisitBbs[] = "tb.action.visit_bbs";
constexpr char kGameFolderMissingAlert[] = "alert('未检测到游戏文件，请重新设置游戏目录！');";

}  // namespace

CefRefPtr<CefProcessMessage> CDuzeVuDuzazMainWindow::BuildConfigMessage(
    const std::string& name) const {
  if (!settings_) return nullptr;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  message->GetArgumentList()->SetString(0, settings_->GetContent());
  message->GetArgumentList()->SetString(1, ProgramVersionText());
  // The page tells the player when the run goes by the defaults because the
  // file could not be read, and where it is.
  message->GetArgumentList()->SetString(2, settings_->FileUnreadable() ? settings_->path() : "");
  // A text that is no plain JSON object (a typo, a comment, nesting too
  // deep) is shown as the defaults whatever the page's own reading makes of
  // it, with where a save will keep it.
  message->GetArgumentList()->SetString(
      3, settings_->ContentReadable() ? std::string() : settings_->KeptCopyPath());
  return message;
}

void CDuzeVuDuzazMainWindow::OnGetConfig(CefRefPtr<CefBrowser> browser, CefProcessId,
                                         CefRefPtr<CefProcessMessage> message) {
  // Without settings there is nothing true to answer with.
  SendToPage(browser, BuildConfigMessage(message->GetName()));
}

void CDuzeVuDuzazMainWindow::OnApplySetting(CefRefPtr<CefBrowser> browser, CefProcessId,
                                            CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  PageSettingsOutcome outcome;
  if (!settings_ || arguments->GetSize() == 0) {
    // Nothing to take them into.
  } else if (arguments->GetType(0) != VTYPE_STRING) {
    LOG(ERROR) << "Settings from the page are not a text; the settings stay as they were";
  } else {
    outcome = ApplyPageSettings(settings_.get(), arguments->GetString(0));
    if (!outcome.taken) {
      LOG(ERROR) << "Settings from the page are not a JSON object; the settings stay as they were";
    } else if (!outcome.saved) {
      LOG(ERROR) << "The settings file could not be written; the settings stay as they were";
    }
  }
  // The page says "saved" only on hearing so: a full disk or a settings
  // folder that cannot be written must not pass for a save. It also names
  // the copy the save kept of text the client could not read.
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(message->GetName());
  answer->GetArgumentList()->SetBool(0, outcome.saved);
  answer->GetArgumentList()->SetString(1, outcome.kept_copy);
  SendToPage(browser, answer);
  if (!outcome.saved) return;
  // The list now comes from the new game folder's prefix; the replays the
  // game writes there must show up in it without a restart.
  if (outcome.game_folder_changed) StartWatching(this, GamePathSetting());
  // Only a save that set the folder is answered about it: the other
  // settings' saves would otherwise repeat the same complaint each time.
  if (outcome.game_folder_found || !outcome.game_folder_changed) return;
  if (browser) {
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    if (frame) frame->ExecuteJavaScript(kGameFolderMissingAlert, std::string(), 0);
  }
  // After the current message, so that the alert comes first.
  PostShowOptions(browser);
}

void CDuzeVuDuzazMainWindow::PostShowOptions(CefRefPtr<CefBrowser> browser) {
  CefPostTask(TID_UI, NewCefRunnableFunction(
                          [](CefRefPtr<CDuzeVuDuzazMainWindow> window, CefRefPtr<CefBrowser> page) {
                            if (!window->exiting_) BringWindowBack(window->hwnd());
                            SendNoticeToPage(page, kShowOptions);
                          },
                          CefRefPtr<CDuzeVuDuzazMainWindow>(this), std::move(browser)));
}

void CDuzeVuDuzazMainWindow::ShowOptions() { SendNoticeToPage(GetPageBrowser(), kShowOptions); }

void CDuzeVuDuzazMainWindow::VisitBbs() { SendNoticeToPage(GetPageBrowser(), kVisitBbs); }

void CDuzeVuDuzazMainWindow::OnRegSucc(const std::string& /*text*/) {}
