// The program's icon in the desktop's notification area. Where a
// StatusNotifierWatcher runs on the session bus, the icon is a
// StatusNotifierItem exported over D-Bus (registered again whenever the
// watcher comes back); elsewhere it is a GtkStatusIcon in an XEmbed tray.
//
// Pointer input on the icon reaches the owner window as the callback
// message, posted with wParam = the icon id and lParam = the pointer
// message (WM_LBUTTONDOWN ... WM_RBUTTONDBLCLK), as the shell's icon does.
// A StatusNotifierItem host reports no presses, only "activate" (a left
// click: WM_LBUTTONDOWN then WM_LBUTTONUP) and "context menu" (WM_RBUTTONUP),
// with the point the host names.
//
// UI thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/win/window_types.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace win {

class NotificationIcon {
 public:
  enum class Host {
    kNone,                   // nowhere to show an icon: nothing would bring a hidden window back
    kStatusNotifierWatcher,  // a D-Bus StatusNotifierWatcher holds the item
    kXEmbedTray,             // a GtkStatusIcon is docked in an XEmbed tray
  };

  NotificationIcon(HWND owner, UINT id, UINT callback_message);
  NotificationIcon(const NotificationIcon&) = delete;
  NotificationIcon& operator=(const NotificationIcon&) = delete;
  // Removes the icon.
  ~NotificationIcon();

  // Shows the icon (again, after Remove).
  void Add();
  // Takes the icon away; nothing is reported from here on.
  void Remove();

  // The image; the icon keeps its own reference. Null shows no image.
  void SetImage(GdkPixbuf* image);
  // The pointer's tip and the item's title.
  void SetTexts(const std::string& tip, const std::string& title);
  void SetHidden(bool hidden);

  // Where the icon is shown now. An icon in an XEmbed tray counts from the
  // moment it asks a tray that is there to dock it: the tray takes it a
  // moment later, and nothing offered meanwhile may change when it does.
  Host host() const;
  bool added() const;
  // The point of the last click the host reported, in screen pixels; false
  // when it reported none (a host may name no point, or (0, 0)).
  bool LastClickPoint(POINT* point) const;
  // The icon's bus name while it is a StatusNotifierItem, else empty.
  std::string BusName() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Where an icon added now would be shown: a StatusNotifierWatcher on the
// session bus, else an XEmbed tray on the display, else nowhere. Asks both
// at once, so that what depends on it is settled before any window shows.
NotificationIcon::Host NotificationAreaHost();

// The double-click time of the desktop's settings, in milliseconds.
UINT GetDoubleClickTime();

// Whether the desktop's settings ask for animations (GTK's
// "gtk-enable-animations"); true when nothing says otherwise.
bool DesktopAnimationsOn();

// The edge of the screen a panel takes near `point` (ABE_LEFT 0, ABE_TOP 1,
// ABE_RIGHT 2, ABE_BOTTOM 3): the side on which the monitor under the point
// keeps room out of its work area; with several, the one nearest the point;
// with none, the monitor edge nearest the point.
constexpr int ABE_LEFT = 0;
constexpr int ABE_TOP = 1;
constexpr int ABE_RIGHT = 2;
constexpr int ABE_BOTTOM = 3;
int PanelEdgeNear(POINT point);
// The same as a pure function of the monitor and its work area.
int PanelEdgeOf(const RECT& monitor, const RECT& work_area, POINT point);

}  // namespace win
