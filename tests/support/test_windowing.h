// The window layer on the test's X server.
#pragma once

#include <gtk/gtk.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/ui/window.h"
#include "platform/win/ui/window_geometry.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "tests/support/modal_watchdog.h"

namespace testing_support {

// The labels of a GTK dialog's buttons, by their responses 0, 1, 2 ...
inline std::vector<std::string> DialogButtonLabels(GtkWidget* dialog) {
  std::vector<std::string> labels;
  for (int i = 0;; ++i) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), i);
    if (button == nullptr) break;
    labels.push_back(gtk_button_get_label(GTK_BUTTON(button)));
  }
  return labels;
}

// Sets the window layer up on this thread; false when no display opens.
// The test's server has no accessibility bus and no settings daemon: GTK
// is told not to look for them.
inline bool StartTestWindowing() {
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  return win::InitializeWindowing(nullptr, nullptr);
}

// Ends `hwnd` (and with it the modal run it is in, or the runs of the
// windows it owns) if it is still open when the watchdog fires.
inline std::unique_ptr<ModalWatchdog> EndWindowIfStuck(
    win::HWND hwnd, std::string what = "a modal window never ended") {
  return std::make_unique<ModalWatchdog>(std::move(what), [hwnd] {
    if (!win::IsWindow(hwnd)) return false;
    win::DestroyWindow(hwnd);
    return true;
  });
}

// The last shown window of the given size (a window's page may be of
// any kind; its size tells which window it is).
inline win::HWND ShownWindowOfSize(int width, int height) {
  GList* toplevels = gtk_window_list_toplevels();
  win::HWND found = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    const win::HWND hwnd = win::WindowFromGtkWindow(GTK_WINDOW(item->data));
    win::RECT rect;
    if (hwnd != nullptr && win::IsWindowVisible(hwnd) && win::GetWindowRect(hwnd, &rect) &&
        rect.right - rect.left == width && rect.bottom - rect.top == height) {
      found = hwnd;
    }
  }
  g_list_free(toplevels);
  return found;
}

}  // namespace testing_support
