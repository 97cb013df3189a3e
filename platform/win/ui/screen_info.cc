#include "platform/win/ui/screen_info.h"

#include <gtk/gtk.h>

#include "platform/win/window_rect.h"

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

}  // namespace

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
