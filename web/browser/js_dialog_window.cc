/*
 * Builds the common base of the alert, confirm and prompt windows: a fixed-size, non-resizable
 * layered popup showing the bundle's page, which answers the page's request for the dialog text
 * with a process message. The constructor fixes the size and registers that handler. DoModal or
 * Create then builds the window from the same rect, page and styles, and subclasses answer the
 * page through AnswerCallback.
 */
#include "web/browser/js_dialog_window.h"

#include <utility>

#include "foundation/text_encoding.h"
#include "platform/win/window_styles.h"

namespace {

constexpr char kGetAlertMsg[] = "tb.action.getalertmsg";
constexpr uint32_t kCaptionHeight = 35;
constexpr win::DWORD kStyle = win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX;
constexpr win::DWORD kExStyle = win::WS_EX_LAYERED;

// DoModal and Create both use this rect, and its size equals the minimum and maximum track sizes
// set in the constructor.
constexpr win::RECT kDialogRect{0, 0, CJSDialogWindow::kWidth, CJSDialogWindow::kHeight};

}  // namespace

CJSDialogWindow::CJSDialogWindow(const std::u16string& message_text,
                                 CefRefPtr<CefJSDialogCallback> callback,
                                 const std::string& page_url)
    : message_text_(message_text), callback_(std::move(callback)), dialog_page_(page_url) {
  SetMinTrackSize(kWidth, kHeight);
  SetMaxTrackSize(kWidth, kHeight);
  set_caption_drag(true);
  set_caption_height(kCaptionHeight);
  set_resizable(false);
  RegisterHandler(kGetAlertMsg, &CJSDialogWindow::OnGetAlertMsg);
}

int32_t CJSDialogWindow::DoModal(win::HWND owner) {
  return CTamblinUIWindow::DoModal(kDialogRect, dialog_page_, owner, kStyle, kExStyle);
}

bool CJSDialogWindow::Create(win::HWND owner) {
  return CTamblinUIWindow::Create(kDialogRect, dialog_page_, owner, kStyle, kExStyle);
}

void CJSDialogWindow::AnswerCallback(bool success, const std::string& user_input) {
  if (callback_) callback_->Continue(success, user_input);
}

void CJSDialogWindow::OnGetAlertMsg(CefRefPtr<CefBrowser> browser, CefProcessId,
                                    CefRefPtr<CefProcessMessage>) {
  if (!browser) return;
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(kGetAlertMsg);
  reply->GetArgumentList()->SetString(0, Utf16ToUtf8(message_text_));
  browser->SendProcessMessage(PID_RENDERER, reply);
}
