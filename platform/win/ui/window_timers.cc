/*
 * Runs window timers on GLib's default main context. SetTimer attaches a timeout source that
 * delivers WM_TIMER with the timer id. It records the source id in the window state's timers map,
 * keyed by timer id, which KillTimer and KillAllTimers use for removal. Each source owns a heap
 * TimerTarget that FreeTimerTarget deletes when the source is destroyed.
 */
#include "platform/win/ui/window_timers.h"

#include <glib.h>

#include <algorithm>
#include <atomic>

#include "platform/win/ui/window_state.h"

namespace win {
namespace {

// Counts targets allocated but not yet freed, that is, sources not yet destroyed.
std::atomic<size_t> g_active_timers{0};

struct TimerTarget {
  HWND hwnd;
  UINT_PTR id;
};

gboolean OnTimer(gpointer data) {
  const TimerTarget* target = static_cast<const TimerTarget*>(data);
  // A window gone while its source still runs ends the source here instead of receiving WM_TIMER.
  if (!IsWindow(target->hwnd)) return G_SOURCE_REMOVE;
  DeliverMessage(target->hwnd, WM_TIMER, target->id, 0);
  return G_SOURCE_CONTINUE;
}

void FreeTimerTarget(gpointer data) {
  delete static_cast<TimerTarget*>(data);
  --g_active_timers;
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->ending || id == 0) return 0;
  // Restarting with the same id drops the old source first, so only one source per id runs.
  KillTimer(hwnd, id);
  // Example: 1 ms becomes 10 ms.
  elapse_ms = std::clamp(elapse_ms, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);

  GSource* source = g_timeout_source_new(elapse_ms);
  // A modal loop run from WM_TIMER must not stop the timer that started it.
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(source, OnTimer, new TimerTarget{hwnd, id}, FreeTimerTarget);
  ++g_active_timers;
  state->timers[id] = g_source_attach(source, nullptr);
  // The context keeps its own reference, so g_source_remove alone destroys the source and frees
  // its target.
  g_source_unref(source);
  return id;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return false;
  auto it = state->timers.find(id);
  if (it == state->timers.end()) return false;
  g_source_remove(it->second);
  state->timers.erase(it);
  return true;
}

void KillAllTimers(WindowState* state) {
  for (const auto& timer : state->timers) g_source_remove(timer.second);
  state->timers.clear();
}

size_t ActiveTimerCountForTesting() { return g_active_timers; }

}  // namespace win
