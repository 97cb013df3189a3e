// The client's real windows in this test process, and a way to work their
// pages as a user would: scripts that click and type, read back as text.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/support/main_loop_wait.h"

namespace client_test {

using testing_support::RunUntil;

// The script's value as text ("undefined" for none), or "error: ..." when
// it threw.
inline std::string Evaluate(WebKitWebView* view, const std::string& script) {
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
          if (error) g_error_free(error);
        }
        out->done = true;
      },
      &result);
  RunUntil([&] { return result.done; });
  return result.text;
}

// Waits until `condition` (a script expression) is true in the page.
inline bool PageBecomes(WebKitWebView* view, const std::string& condition, int seconds = 60) {
  const std::string script = "!!(" + condition + ")";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Evaluate(view, script) == "true") return true;
    RunUntil([] { return false; }, 0);
    g_usleep(100 * 1000);
  }
  return false;
}

// What the view shows, as a PNG file.
inline bool SaveSnapshot(WebKitWebView* view, const std::string& path) {
  struct Result {
    bool done = false;
    cairo_surface_t* surface = nullptr;
  } result;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr,
      [](GObject* source, GAsyncResult* async_result, gpointer data) {
        auto* out = static_cast<Result*>(data);
        out->surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), async_result, nullptr);
        out->done = true;
      },
      &result);
  RunUntil([&] { return result.done; });
  if (result.surface == nullptr) return false;
  const bool written =
      cairo_surface_write_to_png(result.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(result.surface);
  return written;
}

}  // namespace client_test
