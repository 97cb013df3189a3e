/*
 * Places and measures the layer's windows in screen pixels. Every move or resize runs through
 * Place, which writes the tracked rectangle before handing the change to GTK, so the X server's
 * later report finds the place already known. GetWindowRect reads that tracked rectangle, and the
 * client rectangle and the point conversions are derived from it. The desktop handle answers only
 * with the primary monitor's rectangle.
 */
#include "platform/win/ui/window_geometry.h"

#include <gtk/gtk.h>

#include "platform/win/size_limits.h"
#include "platform/win/window_rect.h"
#include "platform/win/ui/screen_info.h"
#include "platform/win/ui/window_popup.h"
#include "platform/win/ui/window_state.h"

namespace win {
namespace {

// Below the first window handle, and none of the insert-after values.
constexpr uintptr_t kDesktopHandle = 0x10;

void Place(const std::shared_ptr<WindowState>& state, int x, int y, int width, int height,
           bool resize) {
  if (resize) {
    // The limits message goes to the window's procedure, which may end the window; the null check
    // below keeps GTK calls off an ended window.
    ApplySizeLimits(state);
    if (state->window == nullptr) return;
    ClampToSizeLimits(state->size_limits, &width, &height);
  }
  // Compared before the rectangle is overwritten: a call that keeps the origin, say (10, 20) to
  // (10, 20) with a new size, leaves the owner's popups open.
  const bool moved = state->rect.left != x || state->rect.top != y;
  state->rect = RectFromOriginAndSize(x, y, width, height);
  gtk_window_move(state->window, x, y);
  // The server's report of the move will find the place known already.
  if (moved) popup_internal::CloseOwnedPopups(state->hwnd);
  if (resize) gtk_window_resize(state->window, width, height);
}

}  // namespace

bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->window == nullptr) return false;
  Place(state, x, y, width, height, true);
  return true;
}

bool SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->window == nullptr) return false;
  const WindowPosPlan plan = PlanSetWindowPos(insert_after, flags);
  if (plan.move || plan.resize) {
    const RECT& now = state->rect;
    // Parts the flags leave alone come from the tracked rectangle: with no move and a rectangle at
    // (100, 50), Place gets (100, 50) and closes no popups.
    Place(state, plan.move ? x : now.left, plan.move ? y : now.top,
          plan.resize ? width : RectWidth(now), plan.resize ? height : RectHeight(now),
          plan.resize);
    if (state->window == nullptr) return true;
  }
  GtkWindow* window = state->window;
  if (plan.change_keep_above) gtk_window_set_keep_above(window, plan.keep_above);
  if (plan.hide) gtk_widget_hide(GTK_WIDGET(window));
  if (plan.show && !gtk_widget_get_visible(GTK_WIDGET(window))) ShowHiddenWindow(state);
  if (state->window == nullptr) return true;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // No GdkWindow exists before the widget is realised, and raising or lowering is then skipped.
  if (gdk_window != nullptr) {
    if (plan.raise) gdk_window_raise(gdk_window);
    if (plan.lower) gdk_window_lower(gdk_window);
  }
  return true;
}

bool GetWindowRect(HWND hwnd, RECT* rect) {
  if (hwnd == GetDesktopWindow()) return PrimaryMonitorRect(rect);
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return false;
  *rect = state->rect;
  return true;
}

bool GetClientRect(HWND hwnd, RECT* rect) {
  RECT window_rect;
  if (!GetWindowRect(hwnd, &window_rect)) return false;
  *rect = RECT{0, 0, RectWidth(window_rect), RectHeight(window_rect)};
  return true;
}

bool ScreenToClient(HWND hwnd, POINT* point) {
  RECT window_rect;
  if (!GetWindowRect(hwnd, &window_rect)) return false;
  *point = ScreenToClientPoint(window_rect, *point);
  return true;
}

bool ClientToScreen(HWND hwnd, POINT* point) {
  RECT window_rect;
  if (!GetWindowRect(hwnd, &window_rect)) return false;
  *point = ClientToScreenPoint(window_rect, *point);
  return true;
}

HWND GetDesktopWindow() { return HandleFromValue(kDesktopHandle); }

}  // namespace win
