// GTK signals of the layer's toplevels, turned into window messages and the
// state the layer tracks. Each handler gets the window's handle, never its
// state, so that a signal arriving late finds nothing rather than freed
// memory.
#include <gtk/gtk.h>

#include "platform/win/window_rect.h"
#include "platform/win/ui/window_popup.h"
#include "platform/win/ui/window_state.h"

namespace win {
namespace {

HWND HandleOf(gpointer data) { return static_cast<HWND>(data); }

// The window manager's close (a close button, Alt+F4): the window decides
// through WM_CLOSE, whose default ends it. GTK never ends it by itself.
gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  DeliverMessage(HandleOf(data), WM_CLOSE, 0, 0);
  return TRUE;
}

void OnDestroy(GtkWidget*, gpointer data) { EndWindow(HandleOf(data)); }

// Toplevel configure events carry root coordinates.
gboolean OnConfigureEvent(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  std::shared_ptr<WindowState> state = FindWindowState(HandleOf(data));
  if (!state) return FALSE;
  const bool moved = state->rect.left != event->x || state->rect.top != event->y;
  state->rect = RectFromOriginAndSize(event->x, event->y, event->width, event->height);
  // A menu shown under a place of its owner would stay behind, over
  // whatever comes there.
  if (moved) popup_internal::CloseOwnedPopups(HandleOf(data));
  return FALSE;
}

gboolean OnWindowStateEvent(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  std::shared_ptr<WindowState> state = FindWindowState(HandleOf(data));
  if (!state) return FALSE;
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    state->iconic = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    if (state->iconic) popup_internal::CloseOwnedPopups(HandleOf(data));
  }
  if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)
    state->zoomed = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

gboolean OnMapEvent(GtkWidget*, GdkEvent*, gpointer data) {
  popup_internal::OnPopupMapped(HandleOf(data));
  return FALSE;
}

void OnUnmap(GtkWidget*, gpointer data) { popup_internal::OnWindowUnmapped(HandleOf(data)); }

void OnIsActiveChanged(GObject* object, GParamSpec*, gpointer data) {
  const bool active = gtk_window_is_active(GTK_WINDOW(object));
  DeliverMessage(HandleOf(data), WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

}  // namespace

void ConnectWindowSignals(HWND hwnd, GtkWindow* window) {
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), hwnd);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), hwnd);
  g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigureEvent), hwnd);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowStateEvent), hwnd);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(OnIsActiveChanged), hwnd);
  g_signal_connect(window, "map-event", G_CALLBACK(OnMapEvent), hwnd);
  g_signal_connect(window, "unmap", G_CALLBACK(OnUnmap), hwnd);
}

}  // namespace win
