#include "app/ui/splash_window.h"

#include <webkit2/webkit2.h>

#include "app/ui/main_window.h"
#include "app/ui/page_message.h"
#include "platform/base/logging.h"
#include "platform/cef/cef_runnable.h"
#include "platform/cef/cef_task.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_styles.h"

namespace {

constexpr char kSplashBegin[] = "tb.action.splashbegin";
constexpr char kSplashEnd[] = "tb.action.splashend";
constexpr char kMainWindowLoaded[] = "tb.action.main_wnd_load_finished";

}  // namespace

const char CSplashWindow::kPageUrl[] = "tbres:///zip/splash.html";

CSplashWindow::CSplashWindow(CDuzeVuDuzazMainWindow* owner) : owner_(owner) {
  // The whole window is the caption band.
  set_caption_drag(true);
  set_caption_height(kHeight);
  set_resizable(false);
  SetMinTrackSize(kWidth, kHeight);
  SetMaxTrackSize(kWidth, kHeight);
  RegisterHandler(kSplashBegin, &CSplashWindow::OnSplashBegin);
  RegisterHandler(kSplashEnd, &CSplashWindow::OnSplashEnd);
}

CSplashWindow::~CSplashWindow() = default;

bool CSplashWindow::Create(win::HWND parent) {
  return CTamblinUIWindow::Create(win::RECT{0, 0, kWidth, kHeight}, kPageUrl, parent,
                                  win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX,
                                  win::WS_EX_LAYERED | win::WS_EX_TOPMOST);
}

void CSplashWindow::OnCreated() { WatchPageProcess(); }

win::LRESULT CSplashWindow::OnWindowMessage(win::UINT message, win::WPARAM wparam,
                                            win::LPARAM lparam, bool* handled) {
  const win::LRESULT result = CTamblinUIWindow::OnWindowMessage(message, wparam, lparam, handled);
  if (*handled) return result;
  if (message == win::WM_CLOSE && !ended_) {
    // The splash stays until it has ended.
    *handled = true;
    return 1;
  }
  return result;
}

void CSplashWindow::NotifyMainWindowLoaded() {
  SendNoticeToPage(PageBrowserOf(this), kMainWindowLoaded);
}

void CSplashWindow::OnSplashBegin(CefRefPtr<CefBrowser>, CefProcessId,
                                  CefRefPtr<CefProcessMessage>) {
  ended_ = false;
  if (!owner_) return;
  owner_->ShowWindow(win::SW_HIDE);
  // The main page may have loaded before the splash page could hear of it:
  // the splash page listens before it announces itself, so it is told
  // again now.
  if (owner_->main_page_loaded()) {
    CefPostTask(TID_UI, NewCefRunnableMethod(this, &CSplashWindow::NotifyMainWindowLoaded));
  }
}

void CSplashWindow::OnSplashEnd(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  EndSplash();
}

void CSplashWindow::EndSplash() {
  ended_ = true;
  if (owner_) {
    // Hold the owner: what it does next may let go of this window.
    CefRefPtr<CDuzeVuDuzazMainWindow> owner(owner_);
    ShowOwnerPerSettings();
    owner->OnPageReady();
  }
  if (win::IsWindow(hwnd())) win::PostMessage(hwnd(), win::WM_CLOSE, 0, 0);
}

void CSplashWindow::EndWithoutPage() {
  if (ended_) return;
  LOG(WARNING) << "The splash page cannot end the splash; ending it now";
  EndSplash();
}

void CSplashWindow::ShowOwnerPerSettings() {
  bool show = true;
  CefRefPtr<CTamblinHOSSettings> settings = owner_->GetSettings();
  if (settings) settings->GetShowWhenStart(&show);
  if (!show) {
    owner_->ShowWindow(win::SW_HIDE);
    return;
  }
  owner_->ShowWindow(win::SW_SHOW);
  win::SetActiveWindow(owner_->hwnd());
  win::SetForegroundWindow(owner_->hwnd());
}

void CSplashWindow::WatchPageProcess() {
  CefRefPtr<CefBrowser> browser = PageBrowserOf(this);
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  WebKitWebView* view = host ? host->GetWebView() : nullptr;
  if (view == nullptr) return;
  // The view holds the splash for as long as it may call back.
  g_signal_connect_data(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        CefRefPtr<CSplashWindow> splash = *static_cast<CefRefPtr<CSplashWindow>*>(data);
        // After the client's own handling of the end, on a later turn.
        CefPostTask(TID_UI, NewCefRunnableMethod(splash.get(), &CSplashWindow::EndWithoutPage));
      }),
      new CefRefPtr<CSplashWindow>(this),
      [](gpointer data, GClosure*) { delete static_cast<CefRefPtr<CSplashWindow>*>(data); },
      G_CONNECT_DEFAULT);
}
