/*
 * Brings windows forward and keeps the enabled flag. PresentWindow shows a hidden window and then
 * presents it with a time that focus-stealing prevention accepts. BringEnabledOwnedWindowForward
 * follows a chain of disabled owners down to the enabled window at its end. EnableWindow only
 * stores the flag; input handling elsewhere reads it. GetActiveWindow scans every handle for the
 * GTK window that is active.
 */
#include "platform/win/ui/window_activation.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/win/ui/window_show.h"
#include "platform/win/ui/window_state.h"

namespace win {
namespace {

// Focus-stealing prevention compares request times: a request made while
// handling an event carries that event's time, any other the X server's.
guint32 RequestTime(GtkWindow* window) {
  guint32 time = gtk_get_current_event_time();
  // The current event's time is available only while an event is being handled.
  if (time != GDK_CURRENT_TIME) return time;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window))
    return gdk_x11_get_server_time(gdk_window);
  return GDK_CURRENT_TIME;
}

}  // namespace

void PresentWindow(const std::shared_ptr<WindowState>& state) {
  if (!gtk_widget_get_visible(GTK_WIDGET(state->window))) ShowHiddenWindow(state);
  // Showing may end the window, which sets `window` to null, so it is checked again before
  // presenting.
  if (state->window == nullptr) return;
  gtk_window_present_with_time(state->window, RequestTime(state->window));
}

void BringEnabledOwnedWindowForward(HWND disabled_owner) {
  HWND target = nullptr;
  // When several owned windows are visible, the last one in OwnedWindows' order is the target.
  for (HWND owned : OwnedWindows(disabled_owner)) {
    if (IsWindowVisible(owned)) target = owned;
  }
  std::shared_ptr<WindowState> state = FindWindowState(target);
  if (!state || state->window == nullptr) return;
  if (!state->enabled) {
    BringEnabledOwnedWindowForward(target);  // a modal window over the modal window
    return;
  }
  PresentWindow(state);
}

bool SetForegroundWindow(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->window == nullptr) return false;
  PresentWindow(state);
  return true;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND previous = GetActiveWindow();
  return SetForegroundWindow(hwnd) ? previous : nullptr;
}

HWND GetActiveWindow() {
  for (HWND hwnd : WindowTable().Handles()) {
    std::shared_ptr<WindowState> state = FindWindowState(hwnd);
    if (state && state->window != nullptr && gtk_window_is_active(state->window)) return hwnd;
  }
  return nullptr;
}

bool EnableWindow(HWND hwnd, bool enable) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return false;
  const bool was_disabled = !state->enabled;
  state->enabled = enable;
  // Returns the earlier state, not the new one: disabling an enabled window returns false, and
  // enabling a disabled one returns true.
  return was_disabled;
}

bool IsWindowEnabled(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  return state && state->enabled;
}

}  // namespace win
