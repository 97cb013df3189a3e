// A page's alert(), confirm() or prompt() waiting for the program's answer.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"

typedef struct _WebKitScriptDialog WebKitScriptDialog;

enum cef_jsdialog_type_t {
  JSDIALOGTYPE_ALERT = 0,
  JSDIALOGTYPE_CONFIRM,
  JSDIALOGTYPE_PROMPT,
};

// The page's call returns once the last reference to its callback goes:
// with what Continue gave, or as if cancelled (confirm() false, prompt()
// null) when nobody called it. UI thread only.
class CefJSDialogCallback : public virtual CefBase {
 public:
  // `success` is confirm()'s answer and whether prompt() gets `user_input`
  // (null otherwise); an alert ignores both. Only the first call counts.
  virtual void Continue(bool success, const std::string& user_input) = 0;

  // The callback of a dialog WebKit raised; takes its own reference to it.
  static CefRefPtr<CefJSDialogCallback> ForScriptDialog(WebKitScriptDialog* dialog);
};
