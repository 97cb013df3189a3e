/*
 * Sets and reads the title of the GTK toplevel behind a handle; an unknown handle or a state
 * without a toplevel counts as failure.
 */
#include "platform/win/ui/window_title.h"

#include <gtk/gtk.h>

#include "platform/win/ui/window_state.h"

namespace win {

bool SetWindowText(HWND hwnd, const std::string& title) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->window == nullptr) return false;
  gtk_window_set_title(state->window, title.c_str());
  return true;
}

std::string GetWindowText(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->window == nullptr) return std::string();
  const char* title = gtk_window_get_title(state->window);
  // GTK can report no title, which reads as empty.
  return title != nullptr ? std::string(title) : std::string();
}

}  // namespace win
