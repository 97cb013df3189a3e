/*
 * Builds the alert window on the alert page, registering OnExit by member pointer so that
 * "tb.action.exit" ends the modal run with result 0.
 */
#include "web/browser/alert_window.h"

#include <utility>

namespace {

constexpr char kAlertPage[] = "tbres:///zip/alert.html";

}  // namespace

CAlertWindow::CAlertWindow(const std::u16string& message_text,
                           CefRefPtr<CefJSDialogCallback> callback)
    : CJSDialogWindow(message_text, std::move(callback), kAlertPage) {
  RegisterHandler("tb.action.exit", &CAlertWindow::OnExit);
}

void CAlertWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  EndModal(0);
}
