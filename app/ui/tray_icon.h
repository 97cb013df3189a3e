// The client's icon in the notification area: a left click brings the main
// window back (from hidden, from minimised or from behind), a right click
// opens the notification-area menu beside the pointer. The icon's pointer
// input reaches the main window as message 2052 (lParam = the pointer
// message) and its two timers as WM_TIMER 2 (the animation, while several
// images take turns) and 3 (the click timer, one double-click time after a
// press).
//
// UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ui/menu_windows.h"
#include "platform/cef/common/cef_base.h"
#include "platform/win/ui/notification_icon.h"
#include "platform/win/window_types.h"

typedef struct _GdkPixbuf GdkPixbuf;

class CTrayIcon {
 public:
  static constexpr win::UINT kIconId = 1982;
  static constexpr win::UINT kCallbackMessage = 2052;
  static constexpr win::UINT_PTR kAnimationTimerId = 2;
  static constexpr win::UINT_PTR kClickTimerId = 3;
  static constexpr win::UINT kAnimationIntervalMs = 400;

  // `owner` (the main window) gets the timers and the tray menu's commands;
  // it outlives the icon.
  explicit CTrayIcon(CMenuWindow::Owner* owner);
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;
  ~CTrayIcon();

  // Shows the icon for `window`, whose messages it sends; an icon shown for
  // another window goes first.
  void Add(win::HWND window);
  void Remove();

  // The images take turns every 400 ms when there are several. With
  // `destroy_icons` the icon drops its references to them when they are
  // cleared. An empty list shows no image.
  void SetIcons(std::vector<GdkPixbuf*> icons, bool destroy_icons, const std::string& tip,
                const std::string& balloon_text, const std::string& balloon_title);
  void ClearIcons();
  void NextAnimationFrame();
  void SetHidden(bool hidden);

  // The pointer message of the icon's callback, as the main window hands
  // it on; other messages do nothing.
  void HandlePointerMessage(win::LPARAM pointer_message);

  void OnMouseMove() {}
  void OnLButtonDown();
  void OnLButtonUp();
  void OnLButtonDblClk();
  void OnRButtonDown() {}
  // The right button's release: the tray menu opens beside the pointer.
  void ShowTrayMenu();
  void OnRButtonDblClk() {}
  void OnClickTimer() {}

  // Whether a notification area shows the icon; without one, a window
  // hidden to it could not be brought back.
  bool Reachable() const;

  win::HWND window() const { return window_; }
  int current_index() const { return index_; }
  win::UINT_PTR animation_timer_id() const { return animation_timer_; }
  CSysTrayMenuWindow* menu() const { return menu_.get(); }
  win::NotificationIcon* icon() const { return icon_.get(); }
  const std::string& tip() const { return tip_; }
  const std::string& balloon_title() const { return balloon_title_; }

 private:
  CMenuWindow::Owner* owner_;
  win::HWND window_ = nullptr;
  std::unique_ptr<win::NotificationIcon> icon_;
  std::vector<GdkPixbuf*> icons_;
  bool destroy_icons_ = false;
  int index_ = -1;
  win::UINT_PTR animation_timer_ = 0;
  bool button_down_ = false;
  std::string tip_;
  std::string balloon_title_;
  CefRefPtr<CSysTrayMenuWindow> menu_;
};

// Where the tray menu of `menu` size goes for a click at `cursor`, with the
// panel on `edge` (win::ABE_*) and the work area `work_area`: beside the
// pointer, away from the panel, turned back where it would leave the work
// area. (0, 0) for an unknown edge.
win::POINT TrayMenuOrigin(int edge, win::POINT cursor, const win::RECT& work_area, int width,
                          int height);

// Whether the desktop animates windows going to and coming from the
// notification area. Nothing calls it: the window manager draws its own
// minimise effect.
bool IsMinimizeAnimationOn();

// Hides the window towards the notification area. Without a notification
// area (`tray_reachable` false) it is minimised instead, so that the
// desktop's own window list can still bring it back.
void MinimizeWindowToTray(win::HWND window, bool tray_reachable);
// Shows the window again, activated and in front.
void RestoreWindowFromTray(win::HWND window);
// Brings the window back from wherever it went: hidden to the notification
// area, minimised or behind other windows.
void BringWindowBack(win::HWND window);

// The program's own icon image (the PNG beside the program); null when it
// cannot be read. The caller owns the reference.
GdkPixbuf* LoadProgramIcon();
