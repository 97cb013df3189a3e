/*
 * Shows, hides, minimises and maximises the layer's windows, and keeps the iconic and zoomed flags
 * that IsIconic and IsZoomed report. ShowWindow turns a command into a plan and applies its steps
 * in a fixed order: hide, unmaximise, deiconify, maximise, show, iconify. A hidden window is shown
 * through ShowHiddenWindow, which first puts it back at its tracked rectangle.
 */
#include "platform/win/ui/window_show.h"

#include <gtk/gtk.h>

#include "platform/win/window_rect.h"
#include "platform/win/ui/window_popup.h"
#include "platform/win/ui/window_state.h"

namespace win {

void ShowHiddenWindow(const std::shared_ptr<WindowState>& state) {
  ApplySizeLimits(state);
  if (state->window == nullptr) return;
  // Moved and sized before it is shown, so the window appears at the tracked place rather than
  // where GTK last had it.
  gtk_window_move(state->window, state->rect.left, state->rect.top);
  gtk_window_resize(state->window, RectWidth(state->rect), RectHeight(state->rect));
  gtk_widget_show(GTK_WIDGET(state->window));
}

bool ShowWindow(HWND hwnd, int command) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state || state->window == nullptr) return false;
  GtkWindow* window = state->window;
  const bool was_visible = gtk_widget_get_visible(GTK_WIDGET(window));
  const ShowPlan plan = PlanShowCommand(command, state->iconic);

  if (plan.hide) gtk_widget_hide(GTK_WIDGET(window));
  if (plan.unmaximize && state->zoomed) {
    gtk_window_unmaximize(window);
    state->zoomed = false;
  }
  if (plan.deiconify) {
    gtk_window_deiconify(window);
    state->iconic = false;
  }
  if (plan.maximize) {
    ApplySizeLimits(state);
    // The limits message may end the window; the earlier visibility is still the answer.
    if (state->window == nullptr) return was_visible;
    gtk_window_maximize(window);
    state->zoomed = true;
  }
  if (plan.show && !was_visible) ShowHiddenWindow(state);
  // Checked again because showing asks for the size limits, and the window may end while
  // answering.
  if (plan.iconify && state->window != nullptr) {
    gtk_window_iconify(window);
    state->iconic = true;
    // Without a window manager nothing reports the change.
    popup_internal::CloseOwnedPopups(hwnd);
  }
  return was_visible;
}

bool IsWindowVisible(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  return state && state->window != nullptr && gtk_widget_get_visible(GTK_WIDGET(state->window));
}

bool IsIconic(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  return state && state->iconic;
}

bool IsZoomed(HWND hwnd) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  return state && state->zoomed;
}

}  // namespace win
