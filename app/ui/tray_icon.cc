/*
 * Drives the notification-area icon, places its menu, and moves native windows in and out of the
 * tray. SetIcons fills the image list and ClearIcons empties it; while it holds two or more
 * images, a timer runs on the owner's command window and NextAnimationFrame steps a shared index
 * round the list. HandlePointerMessage picks the click handler, and a right-button release places
 * the lazily made menu through TrayMenuOrigin.
 */
#include "app/ui/tray_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/base/path_service.h"
#include "platform/win/show_command.h"
#include "platform/win/ui/screen_info.h"
#include "platform/win/ui/window.h"
#include "platform/win/ui/window_activation.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/window_timers.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_pos.h"

namespace {

// Pixels between the pointer and the menu, also kept as margin from the work area's far edges.
constexpr int kMenuGap = 10;

}  // namespace

CTrayIcon::CTrayIcon(CMenuWindow::Owner* owner) : owner_(owner) {}

// Releases the images and stops the timer, then detaches the menu from the owner before its native
// window is destroyed.
CTrayIcon::~CTrayIcon() {
  ClearIcons();
  if (menu_) {
    menu_->DetachOwner();
    if (win::IsWindow(menu_->hwnd())) win::DestroyWindow(menu_->hwnd());
  }
}

// The old icon is removed before a new one with the same id is made. The image is set only while
// index_ points into the list; before any SetIcons it is -1 and the icon goes up without one.
void CTrayIcon::Add(win::HWND window) {
  if (icon_) icon_->Remove();
  window_ = window;
  icon_ = std::make_unique<win::NotificationIcon>(window, kIconId, kCallbackMessage);
  if (index_ >= 0 && index_ < static_cast<int>(icons_.size())) icon_->SetImage(icons_[index_]);
  icon_->SetTexts(tip_, balloon_title_);
  icon_->Add();
}

void CTrayIcon::Remove() {
  if (icon_) icon_->Remove();
}

void CTrayIcon::SetIcons(std::vector<GdkPixbuf*> icons, bool destroy_icons, const std::string& tip,
                         const std::string& /*balloon_text*/, const std::string& balloon_title) {
  // Clearing first releases the old images under the old flag and resets index_ to -1, so the
  // closing NextAnimationFrame shows image 0.
  ClearIcons();
  icons_ = std::move(icons);
  destroy_icons_ = destroy_icons;
  // The balloon text is only ever empty here, and an empty balloon shows
  // nothing; the title doubles as the item's title.
  tip_ = tip;
  balloon_title_ = balloon_title;
  if (icon_) icon_->SetTexts(tip_, balloon_title_);
  // A single image needs no timer, and without an owner there is no window to set it on.
  if (icons_.size() > 1 && owner_ != nullptr) {
    animation_timer_ =
        win::SetTimer(owner_->MenuCommandWindow(), kAnimationTimerId, kAnimationIntervalMs);
  }
  NextAnimationFrame();
}

void CTrayIcon::ClearIcons() {
  // Killed under the same test that set it, so this must run before icons_ is cleared.
  if (icons_.size() > 1 && owner_ != nullptr) {
    win::KillTimer(owner_->MenuCommandWindow(), kAnimationTimerId);
    animation_timer_ = 0;
  }
  // Only images handed over with destroy_icons are unreffed; otherwise the caller keeps them.
  if (destroy_icons_) {
    for (GdkPixbuf* image : icons_) {
      if (image != nullptr) g_object_unref(image);
    }
  }
  icons_.clear();
  destroy_icons_ = false;
  index_ = -1;
}

void CTrayIcon::NextAnimationFrame() {
  if (icons_.empty()) return;
  // From -1 this gives 0; with three images the index then runs 1, 2, 0.
  index_ = (index_ + 1) % static_cast<int>(icons_.size());
  if (icon_) icon_->SetImage(icons_[index_]);
}

void CTrayIcon::SetHidden(bool hidden) {
  if (icon_) icon_->SetHidden(hidden);
}

void CTrayIcon::HandlePointerMessage(win::LPARAM pointer_message) {
  switch (static_cast<win::UINT>(pointer_message)) {
    case win::WM_MOUSEMOVE:
      OnMouseMove();
      break;
    case win::WM_LBUTTONDOWN:
      OnLButtonDown();
      break;
    case win::WM_LBUTTONUP:
      OnLButtonUp();
      break;
    case win::WM_LBUTTONDBLCLK:
      OnLButtonDblClk();
      break;
    case win::WM_RBUTTONDOWN:
      OnRButtonDown();
      break;
    case win::WM_RBUTTONUP:
      ShowTrayMenu();
      break;
    case win::WM_RBUTTONDBLCLK:
      OnRButtonDblClk();
      break;
    default:
      break;
  }
}

// The click timer runs for one double-click time on the owner's window; with no owner none is set.
void CTrayIcon::OnLButtonDown() {
  button_down_ = true;
  if (owner_ != nullptr) {
    win::SetTimer(owner_->MenuCommandWindow(), kClickTimerId, win::GetDoubleClickTime());
  }
}

void CTrayIcon::OnLButtonUp() {
  // window_ stays null until Add; a single release brings the window back whatever its state.
  if (window_ == nullptr) return;
  BringWindowBack(window_);
}

void CTrayIcon::OnLButtonDblClk() {
  button_down_ = false;
  // A visible window, or one already destroyed, is left alone.
  if (window_ == nullptr || !win::IsWindow(window_) || win::IsWindowVisible(window_)) return;
  RestoreWindowFromTray(window_);
  win::ShowWindow(window_, win::SW_SHOW);
}

void CTrayIcon::ShowTrayMenu() {
  win::POINT cursor;
  // The icon's recorded click point comes first; the live cursor position is the fallback.
  if (!icon_ || !icon_->LastClickPoint(&cursor)) win::GetCursorPos(&cursor);
  // The menu object is made once and kept; only its native window is remade.
  if (!menu_) menu_ = new CSysTrayMenuWindow(owner_);
  // The menu ends its native window when it loses the focus; the object
  // stays and makes it anew.
  if (!win::IsWindow(menu_->hwnd()) && !menu_->Create(nullptr)) return;
  win::RECT client;
  win::GetClientRect(menu_->hwnd(), &client);
  win::RECT work_area;
  // Falls back to the primary monitor's rect when the work area cannot be read.
  if (!win::SystemParametersInfo(win::SPI_GETWORKAREA, 0, &work_area, 0)) {
    win::PrimaryMonitorRect(&work_area);
  }
  const win::POINT origin = TrayMenuOrigin(win::PanelEdgeNear(cursor), cursor, work_area,
                                           client.right - client.left, client.bottom - client.top);
  // SWP_NOSIZE keeps the menu's own size, so the zero width and height are ignored.
  win::SetWindowPos(menu_->hwnd(), nullptr, origin.x, origin.y, 0, 0,
                    win::SWP_SHOWWINDOW | win::SWP_NOSIZE);
  // In front and focused, so that it loses the focus, and closes, as soon
  // as the user clicks elsewhere.
  win::SetForegroundWindow(menu_->hwnd());
}

bool CTrayIcon::Reachable() const {
  return icon_ && icon_->host() != win::NotificationIcon::Host::kNone;
}

// Example: work-area bottom 1080, cursor y 1000, height 200: 80 is below 210, so a side panel puts
// the top at 1000 - 200 - 10 = 790; at cursor y 500 it stays at 500.
win::POINT TrayMenuOrigin(int edge, win::POINT cursor, const win::RECT& work_area, int width,
                          int height) {
  // Along a vertical panel the menu drops below the pointer, turned up near
  // the bottom; along a horizontal one it sits right of it, turned left
  // near the right end.
  const int below_or_above =
      work_area.bottom - cursor.y < height + kMenuGap ? cursor.y - height - kMenuGap : cursor.y;
  const int right_or_left =
      work_area.right - cursor.x < width + kMenuGap ? cursor.x - width - kMenuGap : cursor.x;
  switch (edge) {
    case win::ABE_LEFT:
      return win::POINT{cursor.x + kMenuGap, below_or_above};
    case win::ABE_TOP:
      return win::POINT{right_or_left, cursor.y + kMenuGap};
    case win::ABE_RIGHT:
      return win::POINT{cursor.x - width - kMenuGap, below_or_above};
    case win::ABE_BOTTOM:
      return win::POINT{right_or_left, cursor.y - height - kMenuGap};
    default:
      return win::POINT{0, 0};
  }
}

bool IsMinimizeAnimationOn() { return win::DesktopAnimationsOn(); }

void MinimizeWindowToTray(win::HWND window, bool tray_reachable) {
  // X11 window managers draw their own minimise effect, if any; there is
  // no caption animation to draw here.
  win::ShowWindow(window, tray_reachable ? win::SW_HIDE : win::SW_MINIMIZE);
}

void RestoreWindowFromTray(win::HWND window) {
  win::ShowWindow(window, win::SW_SHOW);
  win::SetActiveWindow(window);
  win::SetForegroundWindow(window);
}

// A visible but minimised window is restored, then raised; a hidden one takes the full restore
// path.
void BringWindowBack(win::HWND window) {
  if (!win::IsWindow(window)) return;
  if (win::IsWindowVisible(window)) {
    if (win::IsIconic(window)) win::ShowWindow(window, win::SW_RESTORE);
    win::SetForegroundWindow(window);
    return;
  }
  RestoreWindowFromTray(window);
}

GdkPixbuf* LoadProgramIcon() {
  const std::string folder = base::GetExecutableDirectory();
  // An empty folder gives null rather than a path at the root.
  if (folder.empty()) return nullptr;
  std::string path = folder;
  if (path.back() != '/') path += '/';
  path += "tamblin.png";
  // No GError is asked for, so a failed read only returns null.
  return gdk_pixbuf_new_from_file(path.c_str(), nullptr);
}
