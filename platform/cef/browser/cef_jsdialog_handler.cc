#include "platform/cef/browser/cef_jsdialog_handler.h"

#include <webkit2/webkit2.h>

namespace {

class ScriptDialogCallback : public CefJSDialogCallback {
 public:
  explicit ScriptDialogCallback(WebKitScriptDialog* dialog)
      : dialog_(webkit_script_dialog_ref(dialog)) {}

  ScriptDialogCallback(const ScriptDialogCallback&) = delete;
  ScriptDialogCallback& operator=(const ScriptDialogCallback&) = delete;

  // The page stays suspended until the dialog is closed; closing it here
  // answers the page even when nobody called Continue.
  ~ScriptDialogCallback() override {
    webkit_script_dialog_close(dialog_);
    webkit_script_dialog_unref(dialog_);
  }

  void Continue(bool success, const std::string& user_input) override {
    if (answered_) return;
    answered_ = true;
    switch (webkit_script_dialog_get_dialog_type(dialog_)) {
      case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        webkit_script_dialog_confirm_set_confirmed(dialog_, success);
        break;
      case WEBKIT_SCRIPT_DIALOG_PROMPT:
        // Without a text set, prompt() returns null.
        if (success) webkit_script_dialog_prompt_set_text(dialog_, user_input.c_str());
        break;
      default:
        break;
    }
  }

 private:
  WebKitScriptDialog* dialog_;
  bool answered_ = false;

  IMPLEMENT_REFCOUNTING(ScriptDialogCallback);
};

}  // namespace

CefRefPtr<CefJSDialogCallback> CefJSDialogCallback::ForScriptDialog(WebKitScriptDialog* dialog) {
  if (dialog == nullptr) return nullptr;
  return new ScriptDialogCallback(dialog);
}
