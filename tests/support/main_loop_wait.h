// Waiting in display tests: the test runs GLib's default main context
// itself until what it waits for has happened, or steps are run from
// whatever loop is running then (a modal window's own, for instance).
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace testing_support {

// True when `done` came true within `seconds`.
inline bool RunUntil(const std::function<bool()>& done, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  guint wake = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(wake);
  return done();
}

// Lets the loop run for a while, for things that must not happen.
inline void RunFor(int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  RunUntil([until] { return std::chrono::steady_clock::now() >= until; });
}

// Runs `step` once from the loop that is running when it comes up.
inline void Later(std::function<void()> step) {
  auto* held = new std::function<void()>(std::move(step));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace testing_support
