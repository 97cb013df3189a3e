#include "platform/win/ui/message_loop.h"

#include <glib.h>

#include "platform/base/logging.h"
#include "platform/win/ui/window_state.h"
#include "platform/win/ui/windowing.h"

namespace win {
namespace {

// UI-thread state only; other threads reach it through the UI thread.
GMainLoop* g_program_loop = nullptr;
// From the start of RunMessageLoop until it returns. GLib's own flag drops
// at the quit request, while a modal loop inside may keep the run going.
bool g_program_loop_running = false;
bool g_quit_pending = false;

void QuitOnUiThread() {
  if (g_program_loop_running) {
    g_main_loop_quit(g_program_loop);
  } else {
    g_quit_pending = true;
  }
}

gboolean QuitFromIdle(gpointer) {
  QuitOnUiThread();
  return G_SOURCE_REMOVE;
}

}  // namespace

void RunMessageLoop() {
  if (g_program_loop == nullptr) g_program_loop = g_main_loop_new(nullptr, FALSE);
  if (g_program_loop_running) {
    LOG(ERROR) << "RunMessageLoop while the program's loop runs";
    return;
  }
  if (g_quit_pending) {
    g_quit_pending = false;
    return;
  }
  g_program_loop_running = true;
  g_main_loop_run(g_program_loop);
  g_program_loop_running = false;
  g_quit_pending = false;
}

void QuitMessageLoop() {
  if (IsUiThread()) {
    QuitOnUiThread();
  } else {
    g_idle_add_full(G_PRIORITY_DEFAULT, QuitFromIdle, nullptr, nullptr);
  }
}

bool IsMessageLoopRunning() { return g_program_loop_running; }

void RunModalLoop(HWND hwnd) {
  GMainLoop* loop = nullptr;
  {
    std::shared_ptr<WindowState> state = FindWindowState(hwnd);
    if (!state || state->ending) return;
    loop = g_main_loop_new(nullptr, FALSE);
    // The window's end quits the loop and forgets it.
    state->modal_loops.push_back(loop);
  }
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

}  // namespace win
