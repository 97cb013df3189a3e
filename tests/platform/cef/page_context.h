// A bare JavaScriptCore context standing for one page document, with a fake
// browser, for the page-side tests that need no WebKit and no display.
#pragma once

#include <jsc/jsc.h>

#include <string>

#include "platform/cef/renderer/cef_v8context.h"
#include "tests/platform/cef/fake_browser.h"

class PageContext {
 public:
  explicit PageContext(CefRefPtr<FakeBrowser> browser) : browser_(browser), js_(jsc_context_new()) {
    context_ = CefV8Context::Create(js_, browser.get(), nullptr);
  }
  ~PageContext() {
    if (context_) context_->Invalidate();
    context_ = nullptr;
    g_object_unref(js_);
  }
  PageContext(const PageContext&) = delete;
  PageContext& operator=(const PageContext&) = delete;

  CefRefPtr<CefV8Context> context() const { return context_; }
  CefRefPtr<FakeBrowser> browser() const { return browser_; }
  JSCContext* js() const { return js_; }

  // The script's result as text ("undefined" for none); an exception's
  // message is returned as "throws: <message>".
  std::string Run(const std::string& script) {
    JSCValue* result = jsc_context_evaluate(js_, script.c_str(), -1);
    std::string text;
    if (JSCException* exception = jsc_context_get_exception(js_)) {
      text = std::string("throws: ") + jsc_exception_get_message(exception);
      jsc_context_clear_exception(js_);
    } else if (result) {
      char* chars = jsc_value_to_string(result);
      text = chars ? chars : "";
      g_free(chars);
    }
    if (result) g_object_unref(result);
    return text;
  }

  // The script's value (owned by the caller).
  JSCValue* Value(const std::string& script) {
    return jsc_context_evaluate(js_, script.c_str(), -1);
  }

 private:
  CefRefPtr<FakeBrowser> browser_;
  JSCContext* js_;
  CefRefPtr<CefV8Context> context_;
};
