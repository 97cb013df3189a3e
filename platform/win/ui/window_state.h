// What the window layer keeps per window, and the helpers its files share.
// Not for use outside platform/win/ui.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/input_gate.h"
#include "platform/win/posted_message_queue.h"
#include "platform/win/size_limits.h"
#include "platform/win/window_handle_table.h"
#include "platform/win/window_types.h"
#include "platform/win/ui/window.h"

namespace win {

struct WindowState {
  HWND hwnd = nullptr;
  // One reference, held until the window has ended; null from then on.
  GtkWindow* window = nullptr;
  WindowProc proc;
  HWND owner = nullptr;
  // Screen rectangle as last asked for or reported by the X server: GTK's
  // own position is stale while a window is hidden.
  RECT rect;
  SizeLimits size_limits;
  bool enabled = true;
  // Asked for, then confirmed or changed by the window manager's reports;
  // without a window manager nothing ever reports, and the request stands.
  bool iconic = false;
  bool zoomed = false;
  bool ending = false;
  // A popup (window_popup.h): closed by input that turns away from it.
  bool closes_on_outside_input = false;
  // While a popup's hold on the pointer and keyboard is refused (another
  // program holds them for a moment), the source that asks again.
  guint hold_retry = 0;
  int hold_tries = 0;
  std::map<std::string, HANDLE> props;
  std::map<UINT_PTR, guint> timers;  // timer id -> GLib source id
  std::vector<GMainLoop*> modal_loops;
  InputGate input_gate;
};

WindowHandleTable<WindowState>& WindowTable();
PostedMessageQueue& PostedQueue();

// The state of a live window; UI thread.
std::shared_ptr<WindowState> FindWindowState(HWND hwnd);
// The windows created with `owner` as their owner, oldest first.
std::vector<HWND> OwnedWindows(HWND owner);

// Calls the window's procedure (UI thread); 0 when the handle is not a
// window. The state stays alive for the call even if the window ends in it.
LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Set-up shared by InitializeWindowing and the first window: false when GTK
// has no display yet.
bool EnsureWindowingSetUp();
void AttachPostedMessageSource();
void InstallInputFilter();

// GTK signals of a new toplevel, turned into messages and tracked state.
void ConnectWindowSignals(HWND hwnd, GtkWindow* window);
// The end of a window, run from its GTK "destroy" signal.
void EndWindow(HWND hwnd);

// Asks the window for its size limits (WM_GETMINMAXINFO) and hands them to
// GTK; run wherever the size may change.
void ApplySizeLimits(const std::shared_ptr<WindowState>& state);
// Puts a hidden window back at its tracked place and shows it.
void ShowHiddenWindow(const std::shared_ptr<WindowState>& state);
// Brings the window to the front and gives it the focus, best effort.
void PresentWindow(const std::shared_ptr<WindowState>& state);
// A press on a disabled window brings forward the window that disabled it.
void BringEnabledOwnedWindowForward(HWND disabled_owner);
// Removes every timer of the window.
void KillAllTimers(WindowState* state);

}  // namespace win
