/*
 * Builds the alert window on the alert page and, when the page sends "tb.action.exit", ends its
 * modal run with result 0 through a lambda that captures this and forwards the message to OnExit.
 */
#include "web/alert_window.h"

#include <utility>

namespace {

constexpr char kAlertPage[] = "tbres:///zip/alert.html";

}  // namespace

CAlertWindow::CAlertWindow(const std::u16string& message_text,
                           CefRefPtr<CefJSDialogCallback> callback)
    : CJSDialogWindow(message_text, std::move(callback), kAlertPage) {
  RegisterHandler("tb.action.exit", [this](CefRefPtr<CefBrowser> browser, CefProcessId source,
                                           CefRefPtr<CefProcessMessage> message) {
    OnExit(std::move(browser), source, std::move(message));
  });
}

void CAlertWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  EndModal(0);
}
