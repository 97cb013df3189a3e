// The client's real windows in this test process, and a way to work their
// pages as a user would: scripts that click and type, read back as text.
#pragma once

#include <cairo.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/win/ui/window.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/page_script.h"
#include "tests/support/test_windowing.h"

namespace client_test {

using testing_support::EvaluateScript;
using testing_support::PumpFor;
using testing_support::PumpUntil;
using testing_support::ShownWindowOfSize;

// Waits until `condition` (a script expression) is true in the page.
inline bool PageBecomes(WebKitWebView* view, const std::string& condition, int seconds = 60) {
  const std::string script = "!!(" + condition + ")";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (EvaluateScript(view, script) == "true") return true;
    PumpFor(std::chrono::milliseconds(100));
  }
  return false;
}

// The text of the notice the main page shows in its own dialog ("" when
// none is open), which is then closed with its 确定 as a user closes it.
inline std::string TakePageNotice(WebKitWebView* view) {
  return EvaluateScript(view, R"JS((function () {
    const notice = document.querySelector('#overlay:not([hidden]) .tb-dialog.notice');
    if (!notice) return '';
    const text = notice.querySelector('.tb-dialog-body').innerText.trim();
    notice.querySelector('.tb-dialog-foot button').click();
    return text;
  })())JS");
}

// The web view inside a client window.
inline WebKitWebView* ViewInWindow(win::HWND hwnd) {
  GtkWidget* widget = GTK_WIDGET(win::GetGtkWindow(hwnd));
  while (widget != nullptr && !WEBKIT_IS_WEB_VIEW(widget)) {
    widget = GTK_IS_BIN(widget) ? gtk_bin_get_child(GTK_BIN(widget)) : nullptr;
  }
  return widget != nullptr ? WEBKIT_WEB_VIEW(widget) : nullptr;
}

// Where a test leaves a picture of a page for people to look at.
inline std::string ArtifactPath(const std::string& name) {
  const std::string folder = std::string(TAMBLIN_BUILD_DIR) + "/test-artifacts";
  mkdir(folder.c_str(), 0755);
  return folder + "/" + name;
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
  PumpUntil([&] { return result.done; });
  if (result.surface == nullptr) return false;
  const bool written =
      cairo_surface_write_to_png(result.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(result.surface);
  return written;
}

// Runs `work` once a client window of that size shows, from whatever loop
// runs then: a modal window's own loop keeps the code that opened it
// waiting, so the work on that window has to come from inside. Gives up
// silently after `limit`; the caller sees that nothing was done.
inline void WorkInWindowOnceShown(int width, int height, std::function<void(win::HWND)> work,
                                  std::chrono::seconds limit = std::chrono::seconds(60)) {
  struct Watch {
    int width;
    int height;
    std::function<void(win::HWND)> work;
    std::chrono::steady_clock::time_point deadline;
  };
  auto* watch = new Watch{width, height, std::move(work), std::chrono::steady_clock::now() + limit};
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        auto* waiting = static_cast<Watch*>(data);
        const win::HWND hwnd = ShownWindowOfSize(waiting->width, waiting->height);
        if (hwnd == nullptr && std::chrono::steady_clock::now() < waiting->deadline) {
          return G_SOURCE_CONTINUE;
        }
        if (hwnd != nullptr) waiting->work(hwnd);
        delete waiting;
        return G_SOURCE_REMOVE;
      },
      watch);
}

}  // namespace client_test
