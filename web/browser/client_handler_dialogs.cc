// The client's part in a page's alert(), confirm() and prompt(): the asking
// window comes back to the user, then gets the dialog window to run.
#include <gtk/gtk.h>

#include "foundation/text_encoding.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_show.h"
#include "web/browser/client_handler.h"
#include "web/browser/js_dialog_post.h"

namespace {

win::HWND BrowserWindow(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  GtkWidget* widget = host ? host->GetWindowHandle() : nullptr;
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) return nullptr;
  return win::WindowFromGtkWindow(GTK_WINDOW(widget));
}

// A dialog over a window the user cannot see would hold the page for ever.
void BringBack(win::HWND window) {
  if (win::IsWindowVisible(window)) {
    if (win::IsIconic(window)) win::ShowWindow(window, win::SW_RESTORE);
  } else {
    // A window hidden away (in the notification area, or not yet shown)
    // shows itself again.
    win::ShowWindow(window, win::SW_SHOW);
  }
  win::SetForegroundWindow(window);
}

}  // namespace

bool ClientHandler::OnJSDialog(CefRefPtr<CefBrowser> browser, cef_jsdialog_type_t dialog_type,
                               const std::string& message_text,
                               CefRefPtr<CefJSDialogCallback> callback) {
  switch (dialog_type) {
    case JSDIALOGTYPE_ALERT:
    case JSDIALOGTYPE_CONFIRM:
    case JSDIALOGTYPE_PROMPT:
      break;
    default:
      return false;
  }
  const win::HWND window = BrowserWindow(browser);
  if (window == nullptr) return false;
  BringBack(window);
  PostJSDialog(window, dialog_type, Utf8ToUtf16(message_text), callback);
  return true;
}
