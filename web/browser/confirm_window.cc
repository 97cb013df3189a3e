/*
 * Builds the confirm window. "tb.action.yes" and "tb.action.exit" each record the choice in
 * confirmed_ and destroy the window, and the destructor passes confirmed_ to AnswerCallback with
 * an empty string.
 */
#include "web/browser/confirm_window.h"

#include <string>
#include <utility>

#include "platform/win/ui/window.h"

namespace {

constexpr char kConfirmPage[] = "tbres:///zip/confirm.html";

}  // namespace

CConfirmWindow::CConfirmWindow(const std::u16string& message_text,
                               CefRefPtr<CefJSDialogCallback> callback)
    : CJSDialogWindow(message_text, std::move(callback), kConfirmPage) {
  RegisterHandler("tb.action.exit", &CConfirmWindow::OnExit);
  RegisterHandler("tb.action.yes", &CConfirmWindow::OnYes);
}

CConfirmWindow::~CConfirmWindow() { AnswerCallback(confirmed_, std::string()); }

void CConfirmWindow::OnYes(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  confirmed_ = true;
  // The page is not answered here; the destructor answers it, with false when neither handler ran.
  win::DestroyWindow(hwnd());
}

void CConfirmWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  confirmed_ = false;
  win::DestroyWindow(hwnd());
}
