// Two small windows for a page of their own: the question whether to
// update now (with the new version's text), and the about window. The
// client offers updates through its main page, so nothing opens them yet.
#pragma once

#include <string>

#include "app/update/update_check.h"
#include "platform/cef/common/cef_base.h"
#include "web/browser/ui_window.h"

class CUpdateWindow : public CTamblinUIWindow {
 public:
  // What DoModal returns for the page's answer: yes, and no (closed).
  static constexpr int32_t kResultYes = 6;
  static constexpr int32_t kResultNo = 7;

  // `owner` is kept alive as long as the window.
  CUpdateWindow(CefRefPtr<CefBase> owner, std::string update_text, UpdateFileList files);

  const UpdateFileList& files() const { return files_; }

 private:
  void OnExit(CefRefPtr<CefBrowser> browser, CefProcessId source,
              CefRefPtr<CefProcessMessage> message);
  void OnYes(CefRefPtr<CefBrowser> browser, CefProcessId source,
             CefRefPtr<CefProcessMessage> message);
  // Answers with the update text, to the window's own page.
  void OnGetUpdateText(CefRefPtr<CefBrowser> browser, CefProcessId source,
                       CefRefPtr<CefProcessMessage> message);

  CefRefPtr<CefBase> owner_;
  UpdateFileList files_;
  std::string update_text_;
};

class CAboutWindow : public CTamblinUIWindow {
 public:
  explicit CAboutWindow(CefRefPtr<CefBase> owner);

 private:
  // Closes the window, run modally or not.
  void OnExit(CefRefPtr<CefBrowser> browser, CefProcessId source,
              CefRefPtr<CefProcessMessage> message);

  CefRefPtr<CefBase> owner_;
};
