#include "web/browser/ui_window.h"

#include <gtk/gtk.h>

#include <utility>

#include "platform/win/show_command.h"
#include "platform/win/ui/message_loop.h"
#include "platform/win/ui/screen_info.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_rect.h"
#include "platform/base/logging.h"
#include "platform/cef/common/cef_browser.h"
#include "web/browser/caption_holes.h"
#include "web/browser/js_dialog_post.h"
#include "web/browser/window_hit_test.h"

namespace {

constexpr char kRegTitleWidgetRects[] = "tb.action.reg_title_widget_rc";

}  // namespace

CProcessMessageDelegate::CProcessMessageDelegate(CTamblinUIWindow* window) : window_(window) {}

bool CProcessMessageDelegate::OnProcessMessageReceived(CefRefPtr<ClientHandler>,
                                                       CefRefPtr<CefBrowser> browser,
                                                       CefProcessId source,
                                                       CefRefPtr<CefProcessMessage> message) {
  return window_->DispatchProcessMessage(std::move(browser), source, std::move(message));
}

void CProcessMessageDelegate::OnRenderProcessTerminated(CefRefPtr<ClientHandler>,
                                                        CefRefPtr<CefBrowser>) {
  window_->OnPageProcessEnded();
}

CTBOSRBrowserProvider::CTBOSRBrowserProvider(CefRefPtr<ClientHandler> client)
    : client_(std::move(client)) {}

CefRefPtr<CefBrowser> CTBOSRBrowserProvider::GetBrowser() {
  return client_ ? client_->GetBrowser() : nullptr;
}

void CTBOSRBrowserProvider::CloseBrowser() {
  if (!client_ || client_->IsClosing()) return;
  CefRefPtr<CefBrowser> browser = client_->GetBrowser();
  if (browser && browser->GetHost()) browser->GetHost()->CloseBrowser(false);
}

CTamblinUIWindow::CTamblinUIWindow() {
  RegisterHandler(kRegTitleWidgetRects, &CTamblinUIWindow::OnRegTitleWidgetRects);
}

CTamblinUIWindow::~CTamblinUIWindow() {
  // An owner that lets go before the native window has ended would leave
  // the window's procedure pointing at freed memory: end the window now, so
  // nothing reaches this object again. (Inside the window's own WM_DESTROY
  // the window is already ending and this changes nothing.)
  if (win::IsUiThread() && win::IsWindow(hwnd_)) win::DestroyWindow(hwnd_);
  // Released from inside its own window's end, the window goes before the
  // page host hears of that end: the host must not reach the provider.
  if (osr_window_) {
    if (browser_provider_) browser_provider_->CloseBrowser();
    osr_window_->ClearBrowserProvider();
    osr_window_->SetMessageDelegate(nullptr);
  }
}

bool CTamblinUIWindow::Create(const win::RECT& rect, const std::string& url, win::HWND parent,
                              win::DWORD style, win::DWORD ex_style) {
  track_sizes_ = TrackSizesForCreate(track_sizes_, resizable_, rect);
  page_url_ = url;
  hwnd_ = win::CreateWindowEx(
      ex_style, style, rect.left, rect.top, win::RectWidth(rect), win::RectHeight(rect), parent,
      [this](win::HWND hwnd, win::UINT message, win::WPARAM wparam, win::LPARAM lparam) {
        return WindowProc(hwnd, message, wparam, lparam);
      });
  // Without a native window there is nothing to show or to end a modal loop:
  // say so instead of carrying on as if it existed.
  if (hwnd_ == nullptr) return false;
  CreateBrowser(parent);
  OnCreated();
  return true;
}

void CTamblinUIWindow::CreateBrowser(win::HWND parent) {
  client_handler_ = new ClientHandler();
  client_handler_->SetProcessMessageDelegate(new CProcessMessageDelegate(this));
  client_handler_->SetHttpsOnlyQueries(https_only_queries_);
  browser_provider_ = std::make_unique<CTBOSRBrowserProvider>(client_handler_);
  osr_window_ = OSRWindow::Create(browser_provider_.get());
  osr_window_->CreateWidget(hwnd_);
  osr_window_->SetMessageDelegate(this);
  client_handler_->SetRenderHandler(osr_window_.get());
  CenterWindow(parent);

  CefWindowInfo window_info;
  window_info.parent_window = GTK_WIDGET(win::GetGtkWindow(hwnd_));
  window_info.window_rendering_disabled = true;
  window_info.transparent_painting = true;
  CefBrowserSettings settings;
  if (!CefBrowserHost::CreateBrowserSync(window_info, client_handler_.get(), page_url_, settings)) {
    LOG(ERROR) << "No browser for the window of " << page_url_;
  }
}

int32_t CTamblinUIWindow::DoModal(const win::RECT& rect, const std::string& url, win::HWND parent,
                                  win::DWORD style, win::DWORD ex_style) {
  if (parent == nullptr) parent = win::GetActiveWindow();
  if (!Create(rect, url, parent, style, ex_style)) return modal_result_;
  win::ShowWindow(hwnd_, win::SW_SHOW);
  // The player types into a modal window at once: it takes the focus, as it
  // would on Windows, also where no window manager gives it.
  win::SetForegroundWindow(hwnd_);
  is_modal_ = true;
  if (parent != nullptr) win::EnableWindow(parent, false);
  // A loop of this window's own: destroying another modal window while this
  // one runs neither ends this loop nor keeps that one's caller waiting.
  win::RunModalLoop(hwnd_);
  is_modal_ = false;
  if (win::IsWindow(parent)) {
    win::EnableWindow(parent, true);
    win::SetActiveWindow(parent);
  }
  return modal_result_;
}

win::LRESULT CTamblinUIWindow::OnWindowMessage(win::UINT message, win::WPARAM wparam,
                                               win::LPARAM lparam, bool* handled) {
  *handled = true;
  switch (message) {
    case win::WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<win::MINMAXINFO*>(lparam);
      if (info == nullptr) return 0;
      win::RECT work_area;
      if (!win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &work_area, 0)) {
        work_area = win::RECT{0, 0, info->ptMaxSize.x, info->ptMaxSize.y};
      }
      FillMinMaxInfo(track_sizes_, work_area, info);
      return 0;
    }
    case win::WM_NCHITTEST:
      return HitTest(message, wparam, lparam);
    case win::WM_NCLBUTTONDBLCLK:
      // A double-click on the band neither maximises nor restores.
      if (wparam == static_cast<win::WPARAM>(win::HTCAPTION)) return 0;
      *handled = false;
      return 1;
    case win::WM_DESTROY:
      // The window layer ends this window's modal loop by itself.
      OnDestroyed();
      *handled = false;
      return 1;
    case kShowAlertDialogMessage:
    case kShowConfirmDialogMessage:
    case kShowPromptDialogMessage:
      // Runs a nested loop: nothing of this object is touched after it, as
      // the window may have ended meanwhile.
      RunPostedJSDialog(wparam, hwnd_);
      return 1;
    default:
      *handled = false;
      return 1;
  }
}

win::LRESULT CTamblinUIWindow::HitTest(win::UINT message, win::WPARAM wparam, win::LPARAM lparam) {
  win::POINT point{win::GET_X_LPARAM(lparam), win::GET_Y_LPARAM(lparam)};
  win::RECT client;
  if (!win::ScreenToClient(hwnd_, &point) || !win::GetClientRect(hwnd_, &client)) {
    return win::DefWindowProc(hwnd_, message, wparam, lparam);
  }
  WindowHitFrame frame;
  frame.client = client;
  frame.caption_holes = &caption_holes_;
  frame.resizable = resizable_;
  frame.maximized = win::IsZoomed(hwnd_);
  frame.caption_drag = caption_drag_;
  frame.caption_height = caption_height_;
  const int code = WindowHitTest(frame, point);
  if (code == win::HTCLIENT) return win::DefWindowProc(hwnd_, message, wparam, lparam);
  return code;
}

win::LRESULT CTamblinUIWindow::WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wparam,
                                          win::LPARAM lparam) {
  bool handled = false;
  const win::LRESULT result = OnWindowMessage(message, wparam, lparam, &handled);
  if (handled) return result;
  return win::DefWindowProc(hwnd, message, wparam, lparam);
}

void CTamblinUIWindow::RegisterHandler(const std::string& name, ProcessMessageHandler handler) {
  message_table_.Add(name, std::move(handler));
}

bool CTamblinUIWindow::DispatchProcessMessage(CefRefPtr<CefBrowser> browser, CefProcessId source,
                                              CefRefPtr<CefProcessMessage> message) {
  return message_table_.Dispatch(std::move(browser), source, std::move(message));
}

void CTamblinUIWindow::OnRegTitleWidgetRects(CefRefPtr<CefBrowser>, CefProcessId,
                                             CefRefPtr<CefProcessMessage> message) {
  caption_holes_ = CaptionHolesFromArguments(*message->GetArgumentList());
}

void CTamblinUIWindow::CenterWindow(win::HWND reference) {
  if (reference == nullptr) reference = win::GetParent(hwnd_);
  if (reference == nullptr) reference = win::GetDesktopWindow();
  win::RECT reference_rect;
  win::RECT own_rect;
  if (!win::GetWindowRect(reference, &reference_rect) || !win::GetWindowRect(hwnd_, &own_rect)) {
    return;
  }
  const int32_t width = win::RectWidth(own_rect);
  const int32_t height = win::RectHeight(own_rect);
  const win::POINT origin = CenteredOrigin(reference_rect, width, height);
  win::MoveWindow(hwnd_, origin.x, origin.y, width, height, false);
}

bool CTamblinUIWindow::ShowWindow(int command) { return win::ShowWindow(hwnd_, command); }

void CTamblinUIWindow::EndModal(int32_t result) {
  if (!is_modal_) return;
  modal_result_ = result;
  win::DestroyWindow(hwnd_);
}

void CTamblinUIWindow::SetMinTrackSize(int32_t width, int32_t height) {
  track_sizes_.min_width = width;
  track_sizes_.min_height = height;
}

void CTamblinUIWindow::SetMaxTrackSize(int32_t width, int32_t height) {
  track_sizes_.max_width = width;
  track_sizes_.max_height = height;
}
