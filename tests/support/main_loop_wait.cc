#include "tests/support/main_loop_wait.h"

#include <atomic>
#include <thread>
#include <utility>

namespace testing_support {

namespace {
// Wakes a waiting iteration now and then, so that conditions no event
// announces (a file appearing, the X server's state) are seen soon.
constexpr guint kRecheckMs = 5;
}  // namespace

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit,
               GMainContext* context) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    RunPending(context);
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= give_up) return false;
    // Attached only for the wait: a timer that stayed could keep RunPending
    // busy for ever on a loop whose every pass takes longer than its period.
    GSource* recheck = g_timeout_source_new(kRecheckMs);
    g_source_set_callback(
        recheck, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(recheck, context);
    g_main_context_iteration(context, TRUE);
    g_source_destroy(recheck);
    g_source_unref(recheck);
  }
}

void RunPending(GMainContext* context) {
  while (g_main_context_iteration(context, FALSE)) {
  }
}

void PumpFor(std::chrono::milliseconds how_long) {
  const auto until = std::chrono::steady_clock::now() + how_long;
  PumpUntil([until] { return std::chrono::steady_clock::now() >= until; });
}

void Later(std::function<void()> step) {
  auto* held = new std::function<void()>(std::move(step));
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool CallWhileLoopRuns(GMainContext* context, const std::function<bool()>& call) {
  std::atomic<bool> answered{false};
  bool answer = false;
  std::thread caller([&] {
    answer = call();
    answered = true;
    g_main_context_wakeup(context);
  });
  // No limit of its own: the caller has to be joined either way.
  PumpUntil([&] { return answered.load(); }, std::chrono::hours(1), context);
  caller.join();
  return answer;
}

}  // namespace testing_support
