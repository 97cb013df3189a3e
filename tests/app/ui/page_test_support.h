// What the main-window tests share: a browser whose page records what it is
// sent and the scripts it is asked to run.
#pragma once

#include <string>
#include <vector>

#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "tests/platform/cef/common/fake_browser.h"
#include "tests/support/main_loop_wait.h"

namespace app_ui_test {

class RecordingFrame : public CefFrame {
 public:
  bool IsMain() override { return true; }
  void LoadURL(const std::string&) override {}
  void ExecuteJavaScript(const std::string& code, const std::string&, int) override {
    scripts.push_back(code);
  }
  std::string GetURL() override { return "tbres://zip/index.html"; }

  std::vector<std::string> scripts;

 private:
  IMPLEMENT_REFCOUNTING(RecordingFrame);
};

class PageBrowser : public FakeBrowser {
 public:
  PageBrowser() : FakeBrowser(7) {}
  CefRefPtr<CefFrame> GetMainFrame() override { return frame; }

  // Runs the UI loop until `count` messages have arrived.
  void WaitForMessages(size_t count) {
    testing_support::PumpUntil([&] { return sent.size() >= count; });
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& message : sent) names.push_back(message->GetName());
    return names;
  }

  CefRefPtr<RecordingFrame> frame = new RecordingFrame();
};

}  // namespace app_ui_test
