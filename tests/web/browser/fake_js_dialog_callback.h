// A page's dialog callback that records how it was answered and when it
// went, for tests of the dialog windows.
#pragma once

#include <string>

#include "platform/cef/browser/cef_jsdialog_handler.h"

struct JSDialogAnswer {
  int continues = 0;
  bool success = false;
  std::string user_input;
  // The last reference went: the page's call has returned.
  bool released = false;
};

class FakeJSDialogCallback : public CefJSDialogCallback {
 public:
  explicit FakeJSDialogCallback(JSDialogAnswer* answer) : answer_(answer) {}
  ~FakeJSDialogCallback() override { answer_->released = true; }

  void Continue(bool success, const std::string& user_input) override {
    ++answer_->continues;
    answer_->success = success;
    answer_->user_input = user_input;
  }

 private:
  JSDialogAnswer* answer_;

  IMPLEMENT_REFCOUNTING(FakeJSDialogCallback);
};
