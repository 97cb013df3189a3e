#include "platform/win/ui/window_popup.h"

#include <gtk/gtk.h>

#include <cmath>
#include <vector>

#include "platform/base/logging.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_state.h"

namespace win {
namespace {

// Another program (a panel that has not yet let go of the click that opened
// the menu, a window manager in the middle of a move) may hold the pointer
// for a moment: the hold is asked for again, for a while.
constexpr guint kHoldRetryMs = 50;
constexpr int kHoldTries = 40;

// The popup whose hold the program has; one at a time, as the server allows
// one per client.
HWND g_holder = nullptr;

GdkSeat* DefaultSeat() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
}

bool Shown(const std::shared_ptr<WindowState>& state) {
  return state && state->window != nullptr && !state->ending &&
         gtk_widget_get_mapped(GTK_WIDGET(state->window));
}

// The windows made popups, oldest first (handles grow with age). Every
// event of the program asks for the shown ones, so they are kept apart
// rather than looked for among all windows; an ended window drops out.
std::vector<HWND>& Popups() {
  static auto* popups = new std::vector<HWND>();
  return *popups;
}

std::vector<HWND> ShownPopups() {
  std::vector<HWND>& popups = Popups();
  std::vector<HWND> shown;
  for (auto it = popups.begin(); it != popups.end();) {
    std::shared_ptr<WindowState> state = FindWindowState(*it);
    if (!state) {
      it = popups.erase(it);
      continue;
    }
    if (Shown(state)) shown.push_back(*it);
    ++it;
  }
  return shown;
}

void Close(HWND hwnd) { PostMessage(hwnd, WM_CLOSE, 0, 0); }

void ReleaseHold(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (state && state->hold_retry != 0) {
    g_source_remove(state->hold_retry);
    state->hold_retry = 0;
  }
  if (g_holder != hwnd) return;
  g_holder = nullptr;
  if (GdkSeat* seat = DefaultSeat()) gdk_seat_ungrab(seat);
}

gboolean RetryHold(gpointer data);

void TakeHold(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!Shown(state)) return;
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(state->window));
  GdkSeat* seat = DefaultSeat();
  if (window == nullptr || seat == nullptr) return;
  // Owner events: the program's own windows get their input as usual (a
  // click on the main window is that window's click); whatever happens
  // anywhere else comes to the popup.
  const GdkGrabStatus status = gdk_seat_grab(seat, window, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr,
                                             nullptr, nullptr, nullptr);
  if (status == GDK_GRAB_SUCCESS) {
    g_holder = hwnd;
    state->hold_tries = 0;
    return;
  }
  if (++state->hold_tries >= kHoldTries) {
    // Still closed by the program's own windows' input and by losing the
    // focus; only the desktop's clicks go unseen.
    LOG(WARNING) << "a menu could not hold the pointer (" << status << ")";
    state->hold_tries = 0;
    return;
  }
  state->hold_retry = g_timeout_add(kHoldRetryMs, RetryHold, hwnd);
}

gboolean RetryHold(gpointer data) {
  HWND hwnd = static_cast<HWND>(data);
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return G_SOURCE_REMOVE;
  state->hold_retry = 0;
  TakeHold(hwnd);
  return G_SOURCE_REMOVE;
}

bool Contains(const RECT& rect, double x, double y) {
  const int px = static_cast<int>(std::floor(x));
  const int py = static_cast<int>(std::floor(y));
  return px >= rect.left && px < rect.right && py >= rect.top && py < rect.bottom;
}

HWND WindowOf(const GdkEvent* event) {
  if (event->any.window == nullptr) return nullptr;
  gpointer widget = nullptr;
  gdk_window_get_user_data(gdk_window_get_toplevel(event->any.window), &widget);
  if (widget == nullptr || !GTK_IS_WINDOW(widget)) return nullptr;
  return WindowFromGtkWindow(GTK_WINDOW(widget));
}

// The root point of a pointer event; false for other events.
bool RootPoint(const GdkEvent* event, double* x, double* y) {
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
      *x = event->button.x_root;
      *y = event->button.y_root;
      return true;
    case GDK_MOTION_NOTIFY:
      *x = event->motion.x_root;
      *y = event->motion.y_root;
      return true;
    case GDK_SCROLL:
      *x = event->scroll.x_root;
      *y = event->scroll.y_root;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CloseOnOutsideInput(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return false;
  if (!state->closes_on_outside_input) {
    state->closes_on_outside_input = true;
    Popups().push_back(hwnd);
  }
  if (Shown(state) && g_holder != hwnd) TakeHold(hwnd);
  return true;
}

namespace popup_internal {

bool PopupsTakeEvent(const GdkEvent* event) {
  const std::vector<HWND> popups = ShownPopups();
  if (popups.empty()) return false;
  const HWND target = WindowOf(event);

  if (event->type == GDK_GRAB_BROKEN) {
    // Taken by another program or another of the program's windows; a
    // hold given up by the program itself breaks nothing.
    for (HWND popup : popups) {
      if (popup == target) {
        if (g_holder == popup) g_holder = nullptr;
        Close(popup);
      }
    }
    return false;
  }
  if (event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape) {
    Close(popups.back());
    return true;
  }

  double x = 0;
  double y = 0;
  if (!RootPoint(event, &x, &y)) return false;
  const bool press = event->type == GDK_BUTTON_PRESS || event->type == GDK_2BUTTON_PRESS ||
                     event->type == GDK_3BUTTON_PRESS;
  bool kept = false;
  for (HWND popup : popups) {
    std::shared_ptr<WindowState> state = FindWindowState(popup);
    if (!state || Contains(state->rect, x, y)) continue;
    if (press) Close(popup);
    // Input outside the popup that came to it only through its hold (the
    // desktop's) is nobody's in the program.
    if (popup == target) kept = true;
  }
  return kept;
}

void OnPopupMapped(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (state && state->closes_on_outside_input) TakeHold(hwnd);
}

void OnWindowUnmapped(HWND hwnd) {
  ReleaseHold(hwnd);
  CloseOwnedPopups(hwnd);
}

void CloseOwnedPopups(HWND owner) {
  for (HWND owned : OwnedWindows(owner)) {
    std::shared_ptr<WindowState> state = FindWindowState(owned);
    if (state && state->closes_on_outside_input && Shown(state)) Close(owned);
  }
}

}  // namespace popup_internal

}  // namespace win
