// A script's value in a WebKit view, read back as text, with the loop run
// until it comes. Header-only: only display tests link WebKit.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/main_loop_wait.h"

namespace testing_support {

// The script's value as text ("undefined" for none), or "error: ..." when
// it threw.
inline std::string EvaluateScript(WebKitWebView* view, const std::string& script) {
  struct Result {
    bool done = false;
    std::string text;
  } result;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* async_result, gpointer data) {
        auto* out = static_cast<Result*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source),
                                                                     async_result, &error);
        if (value != nullptr) {
          char* text = jsc_value_to_string(value);
          out->text = text ? text : "";
          g_free(text);
          g_object_unref(value);
        } else {
          out->text = std::string("error: ") + (error ? error->message : "?");
          g_clear_error(&error);
        }
        out->done = true;
      },
      &result);
  EXPECT_TRUE(PumpUntil([&] { return result.done; })) << "no answer to " << script;
  return result.text;
}

}  // namespace testing_support
