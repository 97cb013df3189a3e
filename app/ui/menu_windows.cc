/*
 * Builds the two menus on one base class. Each has a fixed page address and a table of entries,
 * and the constructor registers one page-message handler per entry. That handler posts the entry's
 * command number to the owner's window, then closes the menu. Create makes the borderless popup
 * and arranges for outside input to close it; deactivation closes it too.
 */
#include "app/ui/menu_windows.h"

#include "platform/win/ui/window.h"
#include "platform/win/ui/window_messaging.h"
#include "platform/win/ui/window_popup.h"
#include "platform/win/window_messages.h"
#include "platform/win/window_styles.h"

const char CMainDropMenuWindow::kPageUrl[] = "tbres:///zip/maindropmenu.html";
const char CSysTrayMenuWindow::kPageUrl[] = "tbres:///zip/systraypopmenuwnd.html";

const std::vector<CMenuWindow::Entry>& CMainDropMenuWindow::Entries() {
  // Built once on first call and never freed; the constructor copies the table into entries_.
  // Commands 5 to 10 are shared, 1 and 2 belong only to the drop-down menu, and 3 and 4 only to
  // the tray menu.
  static const std::vector<Entry>* entries = new std::vector<Entry>{
      {"tb.action.menu_tamblin", 1},  {"tb.action.menu_strom_tamblin", 2},
      {"tb.action.menu_bbs", 5},      {"tb.action.menu_options", 6},
      {"tb.action.menu_feedback", 7}, {"tb.action.menu_check_update", 8},
      {"tb.action.menu_help", 9},     {"tb.action.menu_exit", 10},
  };
  return *entries;
}

const std::vector<CMenuWindow::Entry>& CSysTrayMenuWindow::Entries() {
  static const std::vector<Entry>* entries = new std::vector<Entry>{
      {"tb.action.menu_showhide_main", 3}, {"tb.action.menu_run_game", 4},
      {"tb.action.menu_bbs", 5},           {"tb.action.menu_options", 6},
      {"tb.action.menu_feedback", 7},      {"tb.action.menu_check_update", 8},
      {"tb.action.menu_help", 9},          {"tb.action.menu_exit", 10},
  };
  return *entries;
}

CMainDropMenuWindow::CMainDropMenuWindow(Owner* owner) : CMenuWindow(owner, kPageUrl, Entries()) {}

CSysTrayMenuWindow::CSysTrayMenuWindow(Owner* owner) : CMenuWindow(owner, kPageUrl, Entries()) {}

CMenuWindow::CMenuWindow(Owner* owner, const char* page_url, const std::vector<Entry>& entries)
    : owner_(owner), page_url_(page_url), entries_(entries) {
  set_caption_drag(false);
  set_caption_height(0);
  set_resizable(false);
  for (const Entry& entry : entries_) {
    const int command = entry.command;
    // The lambda captures the command by value, so it does not depend on the table after
    // construction.
    RegisterHandler(entry.message, [this, command](CefRefPtr<CefBrowser>, CefProcessId,
                                                   CefRefPtr<CefProcessMessage>) {
      PostMenuCommand(static_cast<win::WPARAM>(command), 0);
    });
  }
}

bool CMenuWindow::Create(win::HWND parent) {
  // The size is fixed at kWidth by kHeight; the opener moves the window into place without
  // resizing it.
  if (!CTamblinUIWindow::Create(win::RECT{0, 0, kWidth, kHeight}, page_url_, parent,
                                win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX,
                                win::WS_EX_LAYERED | win::WS_EX_TOOLWINDOW | win::WS_EX_TOPMOST)) {
    return false;
  }
  // The menu is seldom given the focus, so losing it cannot be all that
  // closes the menu: a click anywhere else, Escape, or its owner going or
  // moving away does too.
  win::CloseOnOutsideInput(hwnd());
  return true;
}

win::LRESULT CMenuWindow::OnWindowMessage(win::UINT message, win::WPARAM wparam, win::LPARAM lparam,
                                          bool* handled) {
  const win::LRESULT result = CTamblinUIWindow::OnWindowMessage(message, wparam, lparam, handled);
  if (*handled) return result;
  // A close posted on deactivation runs after the current message has been handled.
  if (message == win::WM_ACTIVATE && win::LOWORD(wparam) == win::WA_INACTIVE) {
    win::PostMessage(hwnd(), win::WM_CLOSE, 0, 0);
  }
  return result;
}

void CMenuWindow::PostMenuCommand(win::WPARAM wparam, win::LPARAM lparam) {
  // Posted, both: the command runs after the page's message has been
  // handled, and the menu is gone by then.
  if (owner_ != nullptr) {
    // The command is at most 10, so the owner sees it in LOWORD with HIWORD 0. For entry 10 this
    // means the page is asked first rather than the program quitting at once.
    win::PostMessage(owner_->MenuCommandWindow(), kMenuCommandMessage, wparam, lparam);
  }
  win::PostMessage(hwnd(), win::WM_CLOSE, 0, 0);
}
