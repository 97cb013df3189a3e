// A browser that keeps what is sent through it, for tests without WebKit.
#pragma once

#include <string>
#include <vector>

#include "platform/cef/common/cef_browser.h"

class FakeBrowser : public CefBrowser {
 public:
  explicit FakeBrowser(int identifier) : identifier_(identifier) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  int GetIdentifier() override { return identifier_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override {
    return that && that->GetIdentifier() == identifier_;
  }
  bool IsPopup() override { return false; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  bool SendProcessMessage(CefProcessId target_process,
                          CefRefPtr<CefProcessMessage> message) override {
    targets.push_back(target_process);
    sent.push_back(message->Copy());
    return true;
  }

  std::vector<CefProcessId> targets;
  std::vector<CefRefPtr<CefProcessMessage>> sent;

 private:
  const int identifier_;

  IMPLEMENT_REFCOUNTING(FakeBrowser);
};
