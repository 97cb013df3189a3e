// Holds back the input of disabled windows before GTK sees it. Filtering at
// GDK's event handler reaches every widget of a window (the web view
// included) without a GTK grab, which would block every other window too.
#include <gtk/gtk.h>

#include "platform/win/input_gate.h"
#include "platform/win/ui/window_popup.h"
#include "platform/win/ui/window_state.h"

namespace win {
namespace {

// Sorts an event for the input gate. `code` is written only for buttons and keys (the button
// number or the hardware keycode), so the caller's zero stands for every other kind. Double and
// triple presses count as plain presses.
InputKind KindOf(const GdkEvent* event, unsigned* code) {
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      *code = event->button.button;
      return InputKind::kButtonPress;
    case GDK_BUTTON_RELEASE:
      *code = event->button.button;
      return InputKind::kButtonRelease;
    case GDK_KEY_PRESS:
      *code = event->key.hardware_keycode;
      return InputKind::kKeyPress;
    case GDK_KEY_RELEASE:
      *code = event->key.hardware_keycode;
      return InputKind::kKeyRelease;
    case GDK_MOTION_NOTIFY:
      return InputKind::kMotion;
    case GDK_SCROLL:
      return InputKind::kScroll;
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
      return InputKind::kTouch;
    default:
      return InputKind::kOther;
  }
}

HWND WindowOfEvent(const GdkEvent* event) {
  if (event->any.window == nullptr) return nullptr;
  // An event may arrive on a widget's child GdkWindow; the user data of its toplevel is the
  // GtkWindow that maps back to a handle.
  GdkWindow* toplevel = gdk_window_get_toplevel(event->any.window);
  gpointer widget = nullptr;
  gdk_window_get_user_data(toplevel, &widget);
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) return nullptr;
  return WindowFromGtkWindow(GTK_WINDOW(widget));
}

void FilterEvent(GdkEvent* event, gpointer) {
  // Popups see every event first, and an event they keep reaches no widget.
  if (popup_internal::PopupsTakeEvent(event)) return;
  unsigned code = 0;
  const InputKind kind = KindOf(event, &code);
  if (kind != InputKind::kOther) {
    HWND hwnd = WindowOfEvent(event);
    std::shared_ptr<WindowState> state = FindWindowState(hwnd);
    // Non-input events, and events of windows the layer does not track, always pass on to GTK.
    if (state && !state->input_gate.Admit(state->enabled, kind, code)) {
      if (kind == InputKind::kButtonPress) BringEnabledOwnedWindowForward(hwnd);
      return;
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

// Replaces GDK's own handler; events that pass the filter go on to GTK through gtk_main_do_event.
void InstallInputFilter() { gdk_event_handler_set(FilterEvent, nullptr, nullptr); }

}  // namespace win
