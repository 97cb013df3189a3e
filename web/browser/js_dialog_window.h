// What the alert, confirm and prompt windows share: a window held at
// 370 x 210 and dragged by a 35-pixel band, showing a page of the bundle
// that asks for the dialog's text with "tb.action.getalertmsg". The window
// holds the page's dialog callback until the object goes; each dialog's
// destructor gives the waiting page its answer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/browser/cef_jsdialog_handler.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/win/window_types.h"
#include "web/browser/ui_window.h"

class CJSDialogWindow : public CTamblinUIWindow {
 public:
  static constexpr int32_t kWidth = 370;
  static constexpr int32_t kHeight = 210;

  // Shows the dialog centred over `owner` (the active window when null) and
  // runs it until it is destroyed, the owner disabled meanwhile. Returns the
  // modal result.
  int32_t DoModal(win::HWND owner);
  // The same window without a modal run: created hidden; whether it was.
  bool Create(win::HWND owner);

  const std::u16string& message_text() const { return message_text_; }

 protected:
  // Either of `message_text` and `callback` may be empty.
  CJSDialogWindow(const std::u16string& message_text, CefRefPtr<CefJSDialogCallback> callback,
                  const std::string& page_url);

  // Gives the waiting page its answer; nothing without a callback.
  void AnswerCallback(bool success, const std::string& user_input);

 private:
  // The page asks for its text: answered to the asking page, however often.
  void OnGetAlertMsg(CefRefPtr<CefBrowser> browser, CefProcessId source,
                     CefRefPtr<CefProcessMessage> message);

  const std::u16string message_text_;
  CefRefPtr<CefJSDialogCallback> callback_;
  const std::string dialog_page_;
};
