#include "platform/win/ui/window_state.h"

namespace win {

// Both live for the whole run: posting threads and GLib sources may reach
// them until the process ends.
WindowHandleTable<WindowState>& WindowTable() {
  static auto* table = new WindowHandleTable<WindowState>;
  return *table;
}

PostedMessageQueue& PostedQueue() {
  static auto* queue = new PostedMessageQueue;
  return *queue;
}

std::shared_ptr<WindowState> FindWindowState(HWND hwnd) {
  // A null handle gives null without touching the table.
  if (hwnd == nullptr) return nullptr;
  return WindowTable().Find(hwnd);
}

std::vector<HWND> OwnedWindows(HWND owner) {
  std::vector<HWND> owned;
  if (owner == nullptr) return owned;
  // Scans every live handle, so the cost grows with the number of windows; a handle whose state is
  // gone is skipped.
  for (HWND hwnd : WindowTable().Handles()) {
    std::shared_ptr<WindowState> state = WindowTable().Find(hwnd);
    if (state && state->owner == owner) owned.push_back(hwnd);
  }
  return owned;
}

LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return 0;
  // A window with no procedure of its own falls back to DefWindowProc.
  if (!state->proc) return DefWindowProc(hwnd, message, wparam, lparam);
  return state->proc(hwnd, message, wparam, lparam);
}

}  // namespace win
