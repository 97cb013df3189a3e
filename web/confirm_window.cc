/*
 * Shows a confirm dialog as a web page in its own window and reports the user's choice to the
 * JavaScript dialog callback. The page's yes and exit actions arrive as process messages, whose
 * handlers the constructor registers. Each handler records the answer in confirmed_ and destroys
 * the window.
 */
#include "web/confirm_window.h"

#include <string>
#include <utility>

#include "platform/win/ui/window.h"

namespace {

constexpr char kConfirmPage[] = "tbres:///zip/confirm.html";

}  // namespace

CConfirmWindow::CConfirmWindow(const std::u16string& message_text,
                               CefRefPtr<CefJSDialogCallback> callback)
    : CJSDialogWindow(message_text, std::move(callback), kConfirmPage) {
  RegisterHandler("tb.action.exit", [this](CefRefPtr<CefBrowser> browser, CefProcessId source,
                                           CefRefPtr<CefProcessMessage> message) {
    OnExit(std::move(browser), source, std::move(message));
  });
  RegisterHandler("tb.action.yes", [this](CefRefPtr<CefBrowser> browser, CefProcessId source,
                                          CefRefPtr<CefProcessMessage> message) {
    OnYes(std::move(browser), source, std::move(message));
  });
}

// The destructor hands confirmed_ to the callback whichever way the window went, so the callback
// gets an answer even when neither action was taken; the text it passes is empty.
CConfirmWindow::~CConfirmWindow() { AnswerCallback(confirmed_, std::string()); }

void CConfirmWindow::OnYes(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  confirmed_ = true;
  win::DestroyWindow(hwnd());
}

void CConfirmWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  confirmed_ = false;
  win::DestroyWindow(hwnd());
}
