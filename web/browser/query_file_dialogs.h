// The file and folder choosers behind the page's query commands. The query
// handler asks through this interface so that its rules can be shown with a
// stand-in; the program's own choosers are GTK's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/browser/cef_message_router.h"

namespace tb_query_binding {

enum FileDialogMode {
  FILE_DIALOG_OPEN = 0,
  FILE_DIALOG_OPEN_MULTIPLE = 1,
  FILE_DIALOG_SAVE = 2,
};

// Carries a file dialog's answer to the query that opened it. It holds the
// query's callback until the dialog is dismissed, and answers exactly once.
class DialogCallback : public virtual CefBase {
 public:
  explicit DialogCallback(CefRefPtr<CefMessageRouterBrowserSide::Callback> callback);

  // No path: the user cancelled.
  void OnFileDialogDismissed(const std::vector<std::string>& paths);

 private:
  CefRefPtr<CefMessageRouterBrowserSide::Callback> callback_;

  IMPLEMENT_REFCOUNTING(DialogCallback);
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // Shows a file chooser over the browser's window and returns at once; the
  // callback hears how it ended. An empty accept type is skipped.
  virtual void RunFileDialog(CefRefPtr<CefBrowser> browser, FileDialogMode mode,
                             const std::string& title, const std::string& default_path,
                             const std::vector<std::string>& accept_types,
                             CefRefPtr<DialogCallback> callback) = 0;

  // Shows a folder chooser over the browser's window, opened in
  // `start_folder` when that is a folder, and returns at once; `done` gets
  // the chosen folder, or an empty text when the user cancelled.
  virtual void SelectFolder(CefRefPtr<CefBrowser> browser, const std::string& title,
                            const std::string& start_folder,
                            std::function<void(const std::string& folder)> done) = 0;
};

// GTK's choosers, modal to the asking window: it takes no input while its
// chooser is up, and a second request from its page meanwhile is answered
// as cancelled ("用户取消", or an empty folder). The call returns at once.
std::unique_ptr<FileDialogs> CreateGtkFileDialogs();

}  // namespace tb_query_binding
