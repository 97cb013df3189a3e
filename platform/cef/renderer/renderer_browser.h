// A browser as its page's web process sees it: a WebKitWebPage, until the
// page goes. Only the web process's main thread uses it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/cef/common/cef_browser.h"

typedef struct _WebKitWebPage WebKitWebPage;

class RendererFrame;

class RendererBrowser : public CefBrowser {
 public:
  explicit RendererBrowser(WebKitWebPage* page);

  // The main frame of the page's current document.
  void SetMainFrame(CefRefPtr<CefFrame> frame) { main_frame_ = frame; }

  // The page has gone: sends fail from now on.
  void Detach() { page_ = nullptr; }
  WebKitWebPage* page() const { return page_; }

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == identifier_;
  }
  bool IsPopup() override { return false; }
  // Null until the page's first document.
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_; }
  // To the view, PID_BROWSER only.
  bool SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override;

 private:
  WebKitWebPage* page_;
  const int identifier_;
  CefRefPtr<CefFrame> main_frame_;

  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

// A frame's document, as the web process names it to the application.
class RendererFrame : public CefFrame {
 public:
  RendererFrame(uint64_t identifier, bool is_main, std::string url = std::string())
      : identifier_(identifier), is_main_(is_main), url_(std::move(url)) {}

  uint64_t identifier() const { return identifier_; }
  bool IsMain() override { return is_main_; }
  // The browser process loads and runs scripts; here these do nothing.
  void LoadURL(const std::string& /*url*/) override {}
  void ExecuteJavaScript(const std::string& /*code*/, const std::string& /*script_url*/,
                         int /*start_line*/) override {}
  // The address the document came from, as the frame had it when the
  // document was made.
  std::string GetURL() override { return url_; }

 private:
  const uint64_t identifier_;
  const bool is_main_;
  const std::string url_;

  IMPLEMENT_REFCOUNTING(RendererFrame);
};
