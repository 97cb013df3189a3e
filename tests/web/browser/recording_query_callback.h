// A query callback that keeps its answers, with whether each came on the UI
// thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/cef/browser/cef_message_router.h"
#include "platform/cef/browser/cef_task.h"

// One recorded reply. Success or Failure fill success, code and text, and Keep sets on_ui_thread.
struct QueryAnswer {
  bool success = false;
  int code = 0;
  std::string text;
  // Keep sets this from CefCurrentlyOn(TID_UI) when the reply arrives, so a test can check which
  // thread answered.
  bool on_ui_thread = false;
};

class RecordingQueryCallback : public CefMessageRouterBrowserSide::Callback {
 public:
  // A success is always stored with code 0; only Failure carries a real code.
  void Success(const std::string& response) override { Keep({true, 0, response}); }
  void Failure(int error_code, const std::string& error_message) override {
    Keep({false, error_code, error_message});
  }

  // Returns a copy made under the lock, so a test can read it while other threads are still
  // answering.
  std::vector<QueryAnswer> answers() const {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_;
  }
  size_t count() const {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_.size();
  }

 private:
  void Keep(QueryAnswer answer) {
    // The thread check uses the calling thread and no shared state, so it runs before the lock is
    // taken.
    answer.on_ui_thread = CefCurrentlyOn(TID_UI);
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back(std::move(answer));
  }

  // The lock is mutable so the const readers answers() and count() can take it.
  mutable std::mutex lock_;
  std::vector<QueryAnswer> answers_;

  IMPLEMENT_REFCOUNTING(RecordingQueryCallback);
};
