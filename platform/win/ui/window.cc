/*
 * Puts each program window on a GTK toplevel and links the two both ways: the window table maps
 * the handle to its shared WindowState, and the handle is stored on the GTK object under a key.
 * CreateWindowEx applies the styles' traits, registers the state and then connects signals.
 * DestroyWindow only asks GTK to destroy the widget. EndWindow does the teardown: owned windows
 * first, then WM_DESTROY, then the window's loops, timers, properties, table entry, signal
 * handlers, reference and posted messages. The `ending` flag makes every later call see the window
 * as already going.
 */
#include "platform/win/ui/window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>

#include "platform/win/window_rect.h"
#include "platform/win/ui/window_popup.h"
#include "platform/win/ui/window_state.h"
#include "platform/win/ui/windowing.h"

namespace win {
namespace {

// Key for the handle on the GTK object. CreateWindowEx sets it, EndWindow clears it and
// WindowFromGtkWindow reads it.
constexpr char kHandleKey[] = "tamblin-window-handle";

// Traits are applied once, before the window is realized. The RGBA visual is set only when the
// screen offers one. Transience is set only when the owner's GtkWindow is known.
void ApplyTraits(GtkWindow* window, const WindowTraits& traits, GtkWindow* owner) {
  GtkWidget* widget = GTK_WIDGET(window);
  gtk_window_set_decorated(window, traits.decorated);
  if (traits.rgba_visual) {
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
    if (visual != nullptr) gtk_widget_set_visual(widget, visual);
  }
  gtk_widget_set_app_paintable(widget, traits.app_paintable);
  gtk_window_set_keep_above(window, traits.keep_above);
  gtk_window_set_skip_taskbar_hint(window, traits.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, traits.skip_pager);
  if (traits.utility_type_hint) gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  if (traits.transient_for_owner && owner != nullptr) gtk_window_set_transient_for(window, owner);
}

}  // namespace

HWND CreateWindowEx(DWORD ex_style, DWORD style, int x, int y, int width, int height, HWND owner,
                    WindowProc proc) {
  if (!EnsureWindowingSetUp()) return nullptr;
  std::shared_ptr<WindowState> owner_state;
  if (owner != nullptr) {
    owner_state = FindWindowState(owner);
    // An owner that is already ending is refused, so a new window is never left owned by one whose
    // owned windows have already been destroyed.
    if (!owner_state || owner_state->ending) return nullptr;
  }

  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // GTK owns new toplevels; the layer keeps its own reference until the
  // window has ended, so that the pointer never dangles inside it.
  g_object_ref(widget);
  GtkWindow* window = GTK_WINDOW(widget);
  ApplyTraits(window, TraitsForStyles(style, ex_style, owner != nullptr),
              owner_state ? owner_state->window : nullptr);

  // A zero or negative size becomes 1: a 0 x 0 request gives a 1 x 1 window, and the stored rect
  // matches it.
  width = std::max(width, 1);
  height = std::max(height, 1);
  auto state = std::make_shared<WindowState>();
  state->window = window;
  state->proc = std::move(proc);
  state->owner = owner;
  state->rect = RectFromOriginAndSize(x, y, width, height);
  gtk_window_move(window, x, y);
  gtk_window_resize(window, width, height);

  // The handle exists and is stored on the widget before signals are connected, so every handler
  // can find its state from the handle it was given.
  HWND hwnd = WindowTable().Add(state);
  state->hwnd = hwnd;
  g_object_set_data(G_OBJECT(widget), kHandleKey, hwnd);
  ConnectWindowSignals(hwnd, window);
  // Realizing now gives the toplevel its GDK window while it is still hidden.
  gtk_widget_realize(widget);
  return hwnd;
}

bool DestroyWindow(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return false;
  // For a window already ending nothing is destroyed again, but the answer is still true.
  if (!state->ending) gtk_widget_destroy(GTK_WIDGET(state->window));
  return true;
}

void EndWindow(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->ending) return;
  // The flag is set before anything else, so a DestroyWindow reached from an owned window or from
  // WM_DESTROY does nothing more.
  state->ending = true;

  for (HWND owned : OwnedWindows(hwnd)) DestroyWindow(owned);
  // Its signals are gone before GTK unmaps it: a hold it has goes now.
  popup_internal::OnWindowUnmapped(hwnd);
  DeliverMessage(hwnd, WM_DESTROY, 0, 0);

  // Modal loops waiting on this window are told to quit. They return only after this teardown has
  // finished.
  for (GMainLoop* loop : state->modal_loops) g_main_loop_quit(loop);
  state->modal_loops.clear();
  KillAllTimers(state.get());
  state->props.clear();
  // The handle stays in the table through WM_DESTROY and leaves only now. From here on, IsWindow
  // is false on every thread.
  WindowTable().Remove(hwnd);

  GtkWindow* window = state->window;
  state->window = nullptr;
  // Only handlers connected with this handle as their data are removed, so no signal during GTK's
  // unmap or destroy reaches a dead handle.
  g_signal_handlers_disconnect_matched(window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, hwnd);
  g_object_set_data(G_OBJECT(window), kHandleKey, nullptr);
  g_object_unref(window);
  // Posts from now on are refused at once; those that came before, even from
  // the window's own WM_DESTROY, found it still a window and go with it.
  PostedQueue().DropWindow(hwnd);
}

bool IsWindow(HWND hwnd) { return hwnd != nullptr && WindowTable().Contains(hwnd); }

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    default:
      return 0;
  }
}

HWND GetParent(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  return state ? state->owner : nullptr;
}

GtkWindow* GetGtkWindow(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  return state ? state->window : nullptr;
}

HWND WindowFromGtkWindow(GtkWindow* window) {
  if (window == nullptr) return nullptr;
  // The stored handle is checked against the table as well, so a GTK window whose handle has ended
  // answers null.
  HWND hwnd = static_cast<HWND>(g_object_get_data(G_OBJECT(window), kHandleKey));
  return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace win
