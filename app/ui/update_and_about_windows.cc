/*
 * Two page-hosted windows with draggable top bands: the update question ends a modal run with yes
 * or no and hands the page its update text, while the about window closes itself on the page's
 * exit.
 */
#include "app/ui/update_and_about_windows.h"

#include <utility>

#include "app/ui/page_message.h"
#include "platform/win/ui/window.h"

namespace {
// Height of the draggable band at the top of both windows.
constexpr uint32_t kCaptionHeight = 40;
}  // namespace

CUpdateWindow::CUpdateWindow(CefRefPtr<CefBase> owner, std::string update_text,
                             UpdateFileList files)
    : owner_(std::move(owner)), files_(std::move(files)), update_text_(std::move(update_text)) {
  set_caption_drag(true);
  set_caption_height(kCaptionHeight);
  RegisterHandler("tb.action.exit", &CUpdateWindow::OnExit);
  RegisterHandler("tb.action.yes", &CUpdateWindow::OnYes);
  RegisterHandler("tb.action.get_update_text", &CUpdateWindow::OnGetUpdateText);
}

void CUpdateWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  // Only a question asked modally has anyone to answer.
  if (is_modal()) EndModal(kResultNo);
}

void CUpdateWindow::OnYes(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  if (is_modal()) EndModal(kResultYes);
}

void CUpdateWindow::OnGetUpdateText(CefRefPtr<CefBrowser>, CefProcessId,
                                    CefRefPtr<CefProcessMessage> message) {
  // The answer reuses the request's name, with the text as argument 0, and goes to this window's
  // page; without a browser it is dropped.
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create(message->GetName());
  answer->GetArgumentList()->SetString(0, update_text_);
  SendToPage(PageBrowserOf(this), answer);
}

CAboutWindow::CAboutWindow(CefRefPtr<CefBase> owner) : owner_(std::move(owner)) {
  set_caption_drag(true);
  set_caption_height(kCaptionHeight);
  RegisterHandler("tb.action.exit", &CAboutWindow::OnExit);
}

void CAboutWindow::OnExit(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
  if (win::IsWindow(hwnd())) win::DestroyWindow(hwnd());
}
