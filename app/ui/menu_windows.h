// The client's two menus, small web windows rather than native menus: the
// drop-down menu under the main page's menu button and the notification-area
// menu beside the pointer. Each entry of a menu page sends one message; the
// menu turns it into a command (window message 2051, wParam = the command)
// posted to its owner's window, and closes. A menu also closes as soon as
// it loses the focus, and on a click anywhere outside it, on Escape, and when
// its owner is hidden, minimised or moved. The menu object stays with its
// opener and is shown again by making its native window anew.
//
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/common/cef_process_message.h"
#include "platform/win/window_types.h"
#include "web/browser/ui_window.h"

// The window message that carries a menu command to the owner.
constexpr win::UINT kMenuCommandMessage = 2051;

class CMenuWindow : public CTamblinUIWindow {
 public:
  // What a menu needs of the window that opened it.
  class Owner : public virtual CefBase {
   public:
    // The window that receives the menu's commands; null once it has gone.
    virtual win::HWND MenuCommandWindow() const = 0;
  };

  // A page message and the command it stands for.
  struct Entry {
    const char* message;
    int command;
  };

  static constexpr int kWidth = 120;
  static constexpr int kHeight = 180;

  // Makes the native window (hidden) and its browser on the menu's page.
  bool Create(win::HWND parent);

  win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                               bool* handled) override;

  // Posts the command to the owner, when there is one, then closes the menu.
  void PostMenuCommand(win::WPARAM wparam, win::LPARAM lparam);

  // The owner is going; commands are dropped from here on.
  void DetachOwner() { owner_ = nullptr; }

  const std::vector<Entry>& entries() const { return entries_; }

 protected:
  // `owner` outlives the menu or detaches it first; may be null.
  CMenuWindow(Owner* owner, const char* page_url, const std::vector<Entry>& entries);

 private:
  Owner* owner_;
  const char* page_url_;
  std::vector<Entry> entries_;
};

// Opened by the main page's menu button, owned by the main window.
class CMainDropMenuWindow : public CMenuWindow {
 public:
  static const char kPageUrl[];
  static const std::vector<Entry>& Entries();
  explicit CMainDropMenuWindow(Owner* owner);
};

// Opened by a right click on the notification-area icon; no owner window.
class CSysTrayMenuWindow : public CMenuWindow {
 public:
  static const char kPageUrl[];
  static const std::vector<Entry>& Entries();
  explicit CSysTrayMenuWindow(Owner* owner);
};
