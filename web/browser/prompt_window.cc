/*
 * Shows the prompt page and answers the page's prompt() once, from the destructor, with whichever
 * choice its handlers last recorded.
 */
#include "web/browser/prompt_window.h"

#include <utility>

#include "platform/win/ui/window.h"

namespace {

constexpr char kPromptPage[] = "tbres:///zip/prompt.html";
constexpr char kNotDesignedYet[] = "暂未实现，如有需要请先设计";

}  // namespace

CPromptWindow::CPromptWindow(const std::u16string& message_text,
                             CefRefPtr<CefJSDialogCallback> callback)
    : CJSDialogWindow(message_text, std::move(callback), kPromptPage),
      answer_text_(kNotDesignedYet) {
  // Either handler ends the window; if it ends some other way, accepted_ stays false.
  RegisterHandler("tb.action.exit", &CPromptWindow::OnExit);
  RegisterHandler("tb.action.yes", &CPromptWindow::OnYes);
}

CPromptWindow::~CPromptWindow() { AnswerCallback(accepted_, answer_text_); }

void CPromptWindow::OnYes(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  // Set before the window is destroyed, because the destructor reads it to answer the page.
  accepted_ = true;
  win::DestroyWindow(hwnd());
}

void CPromptWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  accepted_ = false;
  win::DestroyWindow(hwnd());
}
