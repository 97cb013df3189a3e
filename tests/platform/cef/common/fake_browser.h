// A browser that keeps what is sent through it, for tests without WebKit.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/cef/common/cef_browser.h"

// A main frame that shows one address, counts its loads and does nothing
// else.
class FakeFrame : public CefFrame {
 public:
  explicit FakeFrame(std::string url) : url_(std::move(url)) {}
  bool IsMain() override { return true; }
  void LoadURL(const std::string& url) override {
    url_ = url;
    ++loads;
  }
  void ExecuteJavaScript(const std::string&, const std::string&, int) override {}
  std::string GetURL() override { return url_; }

  int loads = 0;

 private:
  std::string url_;

  IMPLEMENT_REFCOUNTING(FakeFrame);
};

class FakeBrowser : public CefBrowser {
 public:
  explicit FakeBrowser(int identifier) : identifier_(identifier) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == identifier_;
  }
  bool IsPopup() override { return false; }
  // None until the test gives the page an address.
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame; }
  bool SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override {
    targets.push_back(target_process);
    sent.push_back(message->Copy());
    return true;
  }

  CefRefPtr<CefFrame> main_frame;
  std::vector<CefProcessId> targets;
  std::vector<CefRefPtr<CefProcessMessage>> sent;

 private:
  const int identifier_;

  IMPLEMENT_REFCOUNTING(FakeBrowser);
};
