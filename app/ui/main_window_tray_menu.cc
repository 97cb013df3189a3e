// The main window's notification-area icon and menus: hiding to the
// notification area, the drop-down menu under the page's button, and the
// commands both menus send.
#include <algorithm>
#include <optional>

#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "app/net/service_hosts.h"
#include "foundation/open_url.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/cef/common/cef_values.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/window_timers.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_pos.h"
#include "web/browser/caption_holes.h"
#include "web/browser/popup_policy.h"

namespace {

constexpr char kTrayText[] = "风暴坦布";

}  // namespace

void CDuzeVuDuzazMainWindow::OnMinToTray(CefRefPtr<CefBrowser>, CefProcessId,
                                         CefRefPtr<CefProcessMessage>) {
  MinimizeWindowToTray(hwnd(), tray_icon_ && tray_icon_->Reachable());
}

void CDuzeVuDuzazMainWindow::OnMainWndDropMenu(CefRefPtr<CefBrowser>, CefProcessId,
                                               CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  if (arguments->GetSize() == 0) return;
  CefRefPtr<CefListValue> list = arguments->GetList(0);
  if (!list) return;
  const std::optional<win::RECT> button = RectFromPageList(*list);
  if (!button) return;
  const win::POINT point = DropMenuPoint(*button);
  win::PostMessage(hwnd(), kShowDropMenuMessage,
                   win::MAKEWPARAM(static_cast<uint32_t>(point.x), static_cast<uint32_t>(point.y)),
                   0);
}

win::POINT CDuzeVuDuzazMainWindow::DropMenuPoint(const win::RECT& button) {
  // The menu's top left is the button's bottom left. The button lies in the
  // page, which fills the window: a place outside it is the page's mistake,
  // and the menu stays by the window (and fits the message's two words).
  return win::POINT{std::clamp<int32_t>(button.left, 0, kWidth),
                    std::clamp<int32_t>(button.bottom, 0, kHeight)};
}

void CDuzeVuDuzazMainWindow::ShowDropMenu(win::WPARAM wparam) {
  win::POINT point{win::LOWORD(wparam), win::HIWORD(wparam)};
  win::ClientToScreen(hwnd(), &point);
  if (!drop_menu_) drop_menu_ = new CMainDropMenuWindow(this);
  if (!win::IsWindow(drop_menu_->hwnd()) && !drop_menu_->Create(hwnd())) return;
  win::SetWindowPos(drop_menu_->hwnd(), nullptr, point.x, point.y, 0, 0,
                    win::SWP_SHOWWINDOW | win::SWP_NOSIZE);
}

void CDuzeVuDuzazMainWindow::AddTrayIcon() {
  if (tray_icon_) return;
  tray_icon_ = std::make_unique<CTrayIcon>(this);
  tray_icon_->Add(hwnd());
  std::vector<GdkPixbuf*> icons;
  if (GdkPixbuf* image = LoadProgramIcon()) icons.push_back(image);
  tray_icon_->SetIcons(std::move(icons), true, kTrayText, "", kTrayText);
  SendWindowChoices(false);
}

void CDuzeVuDuzazMainWindow::OnTrayNotify(win::WPARAM, win::LPARAM lparam) {
  if (tray_icon_) tray_icon_->HandlePointerMessage(lparam);
}

void CDuzeVuDuzazMainWindow::OnTimer(win::UINT_PTR id) {
  if (id == CTrayIcon::kAnimationTimerId) {
    if (tray_icon_) tray_icon_->NextAnimationFrame();
  } else if (id == CTrayIcon::kClickTimerId) {
    win::KillTimer(hwnd(), CTrayIcon::kClickTimerId);
    if (tray_icon_) tray_icon_->OnClickTimer();
  } else if (id == kPageAnswerTimerId) {
    OnPageSilent();
  } else if (id == kWindowChoicesTimerId) {
    SendWindowChoices(false);
  }
}

void CDuzeVuDuzazMainWindow::OpenMenuAddress(const std::string& url) {
  if (OpenUrl(url)) return;
  // From the tray the window may be out of sight: the notice shows in it.
  BringWindowBack(hwnd());
  CefRefPtr<CefBrowser> page = GetPageBrowser();
  CefRefPtr<CefFrame> frame = page ? page->GetMainFrame() : nullptr;
  if (frame) frame->ExecuteJavaScript(CannotOpenAddressScript(url), std::string(), 0);
}

void CDuzeVuDuzazMainWindow::OnMenuCommand(win::WPARAM wparam) {
  switch (win::LOWORD(wparam)) {
    case 1:
    case 7:
      OpenMenuAddress(GetServiceHosts().portal_url);
      break;
    case 2:
    case 9:
      OpenMenuAddress(GetServiceHosts().community_url);
      break;
    case 3:
      if (win::IsWindowVisible(hwnd())) {
        MinimizeWindowToTray(hwnd(), tray_icon_ && tray_icon_->Reachable());
      } else {
        RestoreWindowFromTray(hwnd());
      }
      break;
    case 4:
      StartGame();
      break;
    case 5:
      // The answer shows in the main page, which a hidden window would keep
      // out of sight.
      BringWindowBack(hwnd());
      CefPostTask(TID_UI, NewCefRunnableMethod(this, &CDuzeVuDuzazMainWindow::VisitBbs));
      break;
    case 6:
      BringWindowBack(hwnd());
      CefPostTask(TID_UI, NewCefRunnableMethod(this, &CDuzeVuDuzazMainWindow::ShowOptions));
      break;
    case 8:
      BringWindowBack(hwnd());
      PostUpdateCheck(true);
      break;
    case 10:
      if (win::HIWORD(wparam) == 1) {
        Quit();
      } else {
        SendNoticeToPage(GetPageBrowser(), "tb.action.menuQuit");
        // A page that hangs would keep the program from ending.
        AskPage(PageAsk::kQuit);
      }
      break;
    default:
      break;
  }
}
