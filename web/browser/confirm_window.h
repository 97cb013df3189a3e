// The window that stands in for a page's confirm(): the text, OK and
// cancel. The page's confirm() returns true only when the page answered
// "tb.action.yes"; every other end of the window, the window destroyed
// without an answer included, returns false.
#pragma once

#include <string>

#include "platform/cef/browser/cef_jsdialog_handler.h"
#include "web/browser/js_dialog_window.h"

class CConfirmWindow : public CJSDialogWindow {
 public:
  CConfirmWindow(const std::u16string& message_text, CefRefPtr<CefJSDialogCallback> callback);
  // Answers the page with the user's choice.
  ~CConfirmWindow() override;

 private:
  void OnYes(CefRefPtr<CefBrowser> browser, CefProcessId source,
             CefRefPtr<CefProcessMessage> message);
  void OnExit(CefRefPtr<CefBrowser> browser, CefProcessId source,
              CefRefPtr<CefProcessMessage> message);

  bool confirmed_ = false;
};
