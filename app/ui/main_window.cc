#include "app/ui/main_window.h"

#include "app/net/service_hosts.h"
#include "app/replay/replay_watch.h"

#include "app/ui/page_message.h"
#include "app/ui/splash_window.h"
#include "foundation/instance_listener.h"
#include "foundation/single_instance.h"
#include "platform/base/logging.h"
#include "platform/win/instance_socket.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_props.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/window_messages.h"
#include "web/pak/page_resource.h"

const char CDuzeVuDuzazMainWindow::kPageUrl[] = "tbres:///zip/index.html";

const std::vector<CDuzeVuDuzazMainWindow::MessageEntry>& CDuzeVuDuzazMainWindow::MessageTable() {
  using W = CDuzeVuDuzazMainWindow;
  static const std::vector<MessageEntry>* table = new std::vector<MessageEntry>{
      {"tb.action.page_load_finished", &W::OnPageLoadFinished},
      {"tb.action.min", &W::OnMin},
      {"tb.action.min_to_tray", &W::OnMinToTray},
      {"tb.action.exit", &W::OnExit},
      {"tb.action.mainwnd_dropmenu", &W::OnMainWndDropMenu},
      {"tb.action.login_window", &W::OnLoginWindow},
      {"tb.action.auto_login", &W::OnAutoLogin},
      {"tb.action.get_config", &W::OnGetConfig},
      {"tb.action.apply_setting", &W::OnApplySetting},
      {"tb.action.upload_usr_config", &W::OnUploadUsrConfig},
      {"tb.action.get_local_video_list", &W::OnGetLocalVideoList},
      {"tb.action.get_replay_details", &W::OnGetReplayDetails},
      {"tb.action.rename_local_video", &W::OnRenameLocalVideo},
      {"tb.action.delete_local_video", &W::OnDeleteLocalVideo},
      {"tb.action.play_local_video", &W::OnPlayReplayFileRQ},
      {"tb.action.upload_local_video", &W::OnUploadLocalVideo},
      {"tb.action.download_local_video", &W::OnDownloadLocalVideo},
      {"tb.action.is_url_already_downloaded", &W::OnIsUrlAlreadyDownloaded},
      {"tb.action.play_game", &W::OnPlayGame},
      {"tb.action.quit_do_update", &W::OnQuitDoUpdate},
      // Of this client's own: the replay folder the list comes from.
      {"tb.action.get_replay_folder", &W::OnGetReplayFolder},
  };
  return *table;
}

CDuzeVuDuzazMainWindow::CDuzeVuDuzazMainWindow() {
  // The page's forum leads to the community this program was built for.
  AddProgramPageResource(kServiceHostsScriptName, ServiceHostsScript(GetServiceHosts()));
  set_caption_drag(true);
  set_caption_height(kCaptionHeight);
  set_resizable(false);
  SetMinTrackSize(kWidth, kHeight);
  SetMaxTrackSize(kWidth, kHeight);
  for (const MessageEntry& entry : MessageTable()) {
    RegisterHandler(entry.name, entry.handler);
  }
}

CDuzeVuDuzazMainWindow::~CDuzeVuDuzazMainWindow() {
  StopWatchingFor(this);
  // The splash may outlive this window in a task that still holds it; it
  // must not reach back here then.
  if (splash_) splash_->DetachOwner();
  splash_ = nullptr;
  if (drop_menu_) drop_menu_->DetachOwner();
  drop_menu_ = nullptr;
  tray_icon_.reset();
}

CefRefPtr<CefBrowser> CDuzeVuDuzazMainWindow::GetPageBrowser() { return PageBrowserOf(this); }

win::LRESULT CDuzeVuDuzazMainWindow::OnWindowMessage(win::UINT message, win::WPARAM wparam,
                                                     win::LPARAM lparam, bool* handled) {
  const win::LRESULT result = CTamblinUIWindow::OnWindowMessage(message, wparam, lparam, handled);
  if (*handled) return result;
  switch (message) {
    case win::WM_COPYDATA:
      // Acted on or not, the message goes on to default processing; the
      // sender does not read the answer.
      OnCopyData(reinterpret_cast<const win::CopyDataRecord*>(lparam));
      break;
    case kUpdateOfferMessage:
      OnUpdateOffer(wparam, lparam);
      *handled = true;
      return 0;
    case win::WM_TIMER:
      OnTimer(wparam);
      break;
    case kMenuCommandMessage:
      OnMenuCommand(wparam);
      *handled = true;
      return 0;
    case CTrayIcon::kCallbackMessage:
      OnTrayNotify(wparam, lparam);
      *handled = true;
      return 0;
    case kShowDropMenuMessage:
      ShowDropMenu(wparam);
      *handled = true;
      return 0;
    case kLoginWindowMessage:
    case kAutoLoginMessage:
      RunLoginWindow(message == kAutoLoginMessage);
      *handled = true;
      return 0;
    case win::WM_CLOSE:
      OnCloseRequest();
      *handled = true;
      return 0;
    default:
      break;
  }
  *handled = false;
  return result;
}

bool CDuzeVuDuzazMainWindow::OnCopyData(const win::CopyDataRecord* record) {
  if (record == nullptr || record->id != kActivateInstanceRecordId || exiting_) return false;
  if (tray_icon_) {
    tray_icon_->OnLButtonUp();
    return true;
  }
  // With no notification-area icon, the way back from hidden or minimised
  // is the window's own.
  win::HWND window = hwnd();
  if (!win::IsWindow(window)) return false;
  if (!win::IsWindowVisible(window)) win::ShowWindow(window, win::SW_SHOW);
  if (win::IsIconic(window)) win::ShowWindow(window, win::SW_RESTORE);
  win::SetForegroundWindow(window);
  return true;
}

void CDuzeVuDuzazMainWindow::PublishInstance() {
  win::HWND window = hwnd();
  win::SetProp(window, kInstancePropertyName, window);
  instance_listener_ = std::make_unique<InstanceListener>();
  // A second start's request reaches the window as the message a sent
  // WM_COPYDATA would be, on this thread.
  const bool published = instance_listener_->Publish(
      kInstancePropertyName, [window](const win::CopyDataRecord& record) {
        win::SendMessage(window, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&record));
      });
  if (!published) {
    LOG(WARNING) << "Another instance holds the main window's name; a second start will not "
                    "reach this one";
  }
}

void CDuzeVuDuzazMainWindow::OnDestroyed() {
  // However the window ended, nobody may call it back any more; a watch
  // that calls another window is that window's to end.
  StopWatchingFor(this);
  AbandonReplayReading();
  instance_listener_.reset();
  win::RemoveProp(hwnd(), kInstancePropertyName);
  settings_ = nullptr;
}

void CDuzeVuDuzazMainWindow::OnMin(CefRefPtr<CefBrowser>, CefProcessId,
                                   CefRefPtr<CefProcessMessage>) {
  ShowWindow(win::SW_MINIMIZE);
}

void CDuzeVuDuzazMainWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId,
                                    CefRefPtr<CefProcessMessage>) {
  Quit();
}

void CDuzeVuDuzazMainWindow::Quit() {
  AbandonReplayReading();
  if (tray_icon_) tray_icon_->Remove();
  exiting_ = true;
  StopWatchingFor(this);
  // The browser closes with the window; the last browser's end ends the
  // program.
  if (win::IsWindow(hwnd())) win::DestroyWindow(hwnd());
}
