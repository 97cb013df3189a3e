#include "app/ui/splash_window.h"

#include "app/ui/page_message.h"
#include "platform/base/logging.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_styles.h"

namespace {

constexpr char kSplashBegin[] = "tb.action.splashbegin";
constexpr char kSplashEnd[] = "tb.action.splashend";
constexpr char kMainWindowLoaded[] = "tb.action.main_wnd_load_finished";

}  // namespace

const char CSplashWindow::kPageUrl[] = "tbres:///zip/splash.html";

CSplashWindow::CSplashWindow(Delegate* owner) : owner_(owner) {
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
  owner_->OnSplashBegan();
  // The main page may have loaded before the splash page could hear of it:
  // the splash page listens before it announces itself, so it is told
  // again now.
  if (owner_->IsMainPageLoaded()) {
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
    CefRefPtr<Delegate> owner(owner_);
    owner->OnSplashEnded();
  }
  if (win::IsWindow(hwnd())) win::PostMessage(hwnd(), win::WM_CLOSE, 0, 0);
}

void CSplashWindow::EndWithoutPage() {
  if (ended_) return;
  LOG(WARNING) << "The splash page cannot end the splash; ending it now";
  EndSplash();
}

void CSplashWindow::OnPageProcessEnded() {
  // After the client's own handling of the end, on a later turn.
  CefPostTask(TID_UI, NewCefRunnableMethod(this, &CSplashWindow::EndWithoutPage));
}
