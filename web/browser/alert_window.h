// The window that stands in for a page's alert(): the text and one button.
// The page's alert() returns once the window object is gone; nothing is
// answered, as an alert has no answer.
#pragma once

#include <string>

#include "platform/cef/browser/cef_jsdialog_handler.h"
#include "web/browser/js_dialog_window.h"

class CAlertWindow : public CJSDialogWindow {
 public:
  CAlertWindow(const std::u16string& message_text, CefRefPtr<CefJSDialogCallback> callback);

 private:
  // Ends a modal run with result 0; outside one it does nothing.
  void OnExit(CefRefPtr<CefBrowser> browser, CefProcessId source,
              CefRefPtr<CefProcessMessage> message);
};
