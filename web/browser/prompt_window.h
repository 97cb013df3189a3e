// The window that stands in for a page's prompt(). Taking the user's input
// is not designed yet: an accepted prompt() returns a fixed notice saying
// so, whatever was typed; any other end of the window returns null.
#pragma once

#include <string>

#include "platform/cef/browser/cef_jsdialog_handler.h"
#include "web/browser/js_dialog_window.h"

class CPromptWindow : public CJSDialogWindow {
 public:
  CPromptWindow(const std::u16string& message_text, CefRefPtr<CefJSDialogCallback> callback);
  // Answers the page: the fixed text when accepted, null otherwise.
  ~CPromptWindow() override;

 private:
  void OnYes(CefRefPtr<CefBrowser> browser, CefProcessId source,
             CefRefPtr<CefProcessMessage> message);
  void OnExit(CefRefPtr<CefBrowser> browser, CefProcessId source,
              CefRefPtr<CefProcessMessage> message);

  const std::string answer_text_;
  bool accepted_ = false;
};
