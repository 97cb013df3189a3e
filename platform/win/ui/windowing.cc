/*
 * Sets the window layer up once per process and records the calling thread as the UI thread.
 * g_set_up is stored last, so IsUiThread compares threads only after setup finished.
 */
#include "platform/win/ui/windowing.h"

#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "platform/win/ui/window_state.h"

namespace win {
namespace {

std::atomic<bool> g_set_up{false};
std::atomic<std::thread::id> g_ui_thread{std::thread::id()};

}  // namespace

void ForceX11Backend() { gdk_set_allowed_backends("x11"); }

bool InitializeWindowing(int* argc, char*** argv) {
  // Once set up, only the UI thread is told success.
  if (g_set_up) return IsUiThread();
  ForceX11Backend();
  if (!gtk_init_check(argc, argv)) return false;
  return EnsureWindowingSetUp();
}

bool IsUiThread() { return g_set_up && g_ui_thread.load() == std::this_thread::get_id(); }

bool EnsureWindowingSetUp() {
  if (g_set_up) return IsUiThread();
  // Fails without recording anything until GDK has a default display, so a later call can retry.
  if (gdk_display_get_default() == nullptr) return false;
  g_ui_thread = std::this_thread::get_id();
  InstallInputFilter();
  AttachPostedMessageSource();
  g_set_up = true;
  return true;
}

}  // namespace win
