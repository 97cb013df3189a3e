#include "web/browser/js_dialog_post.h"

#include <string>

#include "platform/win/ui/window_messaging.h"
#include "web/browser/alert_window.h"
#include "web/browser/confirm_window.h"
#include "web/browser/js_dialog_window.h"
#include "web/browser/prompt_window.h"

bool PostJSDialog(win::HWND owner, cef_jsdialog_type_t type, const std::u16string& message_text,
                  CefRefPtr<CefJSDialogCallback> callback) {
  CefRefPtr<CJSDialogWindow> dialog;
  win::UINT message = 0;
  switch (type) {
    case JSDIALOGTYPE_ALERT:
      dialog = new CAlertWindow(message_text, callback);
      message = kShowAlertDialogMessage;
      break;
    case JSDIALOGTYPE_CONFIRM:
      dialog = new CConfirmWindow(message_text, callback);
      message = kShowConfirmDialogMessage;
      break;
    case JSDIALOGTYPE_PROMPT:
      dialog = new CPromptWindow(message_text, callback);
      message = kShowPromptDialogMessage;
      break;
  }
  if (!dialog) {
    if (callback) callback->Continue(false, std::string());
    return false;
  }
  // The message's own reference. Should the message never be delivered (the
  // owner is not a window, or ends first), it is dropped with the message and
  // the dialog's destructor answers the page; nothing waits forever.
  CJSDialogWindow* carried = dialog.get();
  carried->AddRef();
  return win::PostMessage(owner, message, reinterpret_cast<win::WPARAM>(carried), 0,
                          [carried] { carried->Release(); });
}

void RunPostedJSDialog(win::WPARAM wparam, win::HWND owner) {
  if (wparam == 0) return;
  // Held for the run; the reference the message carried is handed back at
  // once, as `dialog` keeps the window alive until its run is over.
  CefRefPtr<CJSDialogWindow> dialog(reinterpret_cast<CJSDialogWindow*>(wparam));
  dialog->Release();
  dialog->DoModal(owner);
}
