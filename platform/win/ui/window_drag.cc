/*
 * Starts window-manager move and resize drags for windows that can take them: handles that are
 * windows, enabled, visible and realized. Hit codes become resize edges through
 * ResizeEdgeForHitCode.
 */
#include "platform/win/ui/window_drag.h"

#include <gtk/gtk.h>

#include "platform/win/resize_edge.h"
#include "platform/win/ui/window_state.h"

namespace win {
namespace {

// The cast from ResizeEdge to GdkWindowEdge in BeginResizeDrag relies on the values matching. This
// check fails the build if the checked edges differ.
static_assert(static_cast<int>(ResizeEdge::kNorthWest) == GDK_WINDOW_EDGE_NORTH_WEST &&
                  static_cast<int>(ResizeEdge::kWest) == GDK_WINDOW_EDGE_WEST &&
                  static_cast<int>(ResizeEdge::kSouthEast) == GDK_WINDOW_EDGE_SOUTH_EAST,
              "resize edges convert to GDK's by value");

std::shared_ptr<WindowState> DraggableWindow(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->window == nullptr || !state->enabled) return nullptr;
  GtkWidget* widget = GTK_WIDGET(state->window);
  if (!gtk_widget_get_visible(widget) || !gtk_widget_get_realized(widget)) return nullptr;
  return state;
}

}  // namespace

bool BeginMoveDrag(HWND hwnd, int button, int root_x, int root_y, uint32_t time) {
  std::shared_ptr<WindowState> state = DraggableWindow(hwnd);
  if (!state) return false;
  gtk_window_begin_move_drag(state->window, button, root_x, root_y, time);
  return true;
}

bool BeginResizeDrag(HWND hwnd, int hit_code, int button, int root_x, int root_y, uint32_t time) {
  ResizeEdge edge;
  // An unknown hit code fails before the window is looked up.
  if (!ResizeEdgeForHitCode(hit_code, &edge)) return false;
  std::shared_ptr<WindowState> state = DraggableWindow(hwnd);
  if (!state) return false;
  // Size limits are applied before the drag begins, so that the window manager gets them. The
  // window is checked again afterwards, because it may have ended meanwhile.
  ApplySizeLimits(state);
  if (state->window == nullptr) return false;
  gtk_window_begin_resize_drag(state->window, static_cast<GdkWindowEdge>(edge), button, root_x,
                               root_y, time);
  return true;
}

}  // namespace win
