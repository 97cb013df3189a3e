#include "platform/win/ui/screen_info.h"

#include <gtk/gtk.h>

#include <cstring>

#include "platform/win/window_rect.h"

// Last: the X library's macros (None, Bool, Status) would reach every header
// after it.
#include <gdk/gdkx.h>

namespace win {
namespace {

GdkMonitor* PrimaryMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

RECT ToRect(const GdkRectangle& area) {
  return RectFromOriginAndSize(area.x, area.y, area.width, area.height);
}

// The window the property _NET_SUPPORTING_WM_CHECK of `window` names; 0
// when it names none.
unsigned long SupportingWindowOf(GdkWindow* window) {
  GdkAtom type = GDK_NONE;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  const bool read = gdk_property_get(
      window, gdk_atom_intern_static_string("_NET_SUPPORTING_WM_CHECK"),
      gdk_atom_intern_static_string("WINDOW"), 0, 1, FALSE, &type, &format, &length, &data);
  unsigned long named = 0;
  // The X library hands 32-bit items over as longs.
  if (read && data != nullptr && format == 32 && length >= static_cast<gint>(sizeof(long))) {
    long item = 0;
    std::memcpy(&item, data, sizeof item);
    named = static_cast<unsigned long>(item);
  }
  g_free(data);
  return named;
}

}  // namespace

bool WindowManagerRunning() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return false;
  const unsigned long named = SupportingWindowOf(gdk_get_default_root_window());
  if (named == 0) return false;
  // A window manager that ended may leave the root's property behind,
  // naming a window that is gone or that names nothing.
  gdk_x11_display_error_trap_push(display);
  GdkWindow* check = gdk_x11_window_foreign_new_for_display(display, named);
  const unsigned long again = check != nullptr ? SupportingWindowOf(check) : 0;
  if (check != nullptr) g_object_unref(check);
  gdk_x11_display_error_trap_pop_ignored(display);
  return again == named;
}

bool SystemParametersInfo(UINT action, UINT, void* pv, UINT) {
  if (action != SPI_GETWORKAREA || pv == nullptr) return false;
  GdkMonitor* monitor = PrimaryMonitor();
  if (monitor == nullptr) return false;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  *static_cast<RECT*>(pv) = ToRect(area);
  return true;
}

bool GetCursorPos(POINT* point) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return false;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return false;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  *point = POINT{x, y};
  return true;
}

bool PrimaryMonitorRect(RECT* rect) {
  GdkMonitor* monitor = PrimaryMonitor();
  if (monitor == nullptr) return false;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  *rect = ToRect(area);
  return true;
}

}  // namespace win
