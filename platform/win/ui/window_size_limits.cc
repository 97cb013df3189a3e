// Size limits come from the window's own answer to WM_GETMINMAXINFO, asked
// wherever its size may change, as Windows asks.
#include <gtk/gtk.h>

#include "platform/win/size_limits.h"
#include "platform/win/ui/window_state.h"

namespace win {

void ApplySizeLimits(const std::shared_ptr<WindowState>& state) {
  MINMAXINFO info;
  DeliverMessage(state->hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  if (state->window == nullptr) return;  // it ended while answering
  const SizeLimits limits = SizeLimitsFromMinMaxInfo(info);
  GdkGeometry geometry = {};
  int hints = 0;
  if (limits.has_min) {
    geometry.min_width = limits.min_width;
    geometry.min_height = limits.min_height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (limits.has_max) {
    geometry.max_width = limits.max_width;
    geometry.max_height = limits.max_height;
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(state->window, nullptr, &geometry,
                                static_cast<GdkWindowHints>(hints));
  state->size_limits = limits;
}

}  // namespace win
