// Shared pieces of the window layer's display tests: a fixture that sets the
// layer up on the test's X server, a procedure that records what it gets,
// and ways to wait for the X server and to ask it what it shows.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Before Xlib, whose macros (None, Bool, Status ...) would reach into it.
#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "platform/win/ui/window.h"
#include "platform/win/ui/window_show.h"
#include "platform/win/ui/windowing.h"
#include "platform/win/window_rect.h"
#include "platform/win/window_types.h"
#include "tests/support/test_windowing.h"
#include "tests/support/x_server_input.h"

namespace window_test {

using testing_support::RunCommand;
using testing_support::SyncWithServer;

struct Message {
  win::HWND hwnd;
  win::UINT message;
  win::WPARAM wparam;
  win::LPARAM lparam;
};

// Runs GLib's default context until `done` holds. The limit only keeps a
// broken test from hanging; nothing is measured against it.
inline bool PumpUntil(const std::function<bool()>& done, int limit_ms = 10000) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  for (;;) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline Window XidOf(win::HWND hwnd) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(win::GetGtkWindow(hwnd)));
  return window != nullptr ? gdk_x11_window_get_xid(window) : 0;
}

inline Display* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// Where the X server has the window, in root coordinates.
inline win::RECT ServerRect(win::HWND hwnd) {
  Display* display = XDisplay();
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, XidOf(hwnd), &attributes)) return win::RECT{};
  int x = 0;
  int y = 0;
  Window child;
  XTranslateCoordinates(display, XidOf(hwnd), attributes.root, 0, 0, &x, &y, &child);
  return win::RectFromOriginAndSize(x, y, attributes.width, attributes.height);
}

inline bool MappedOnServer(win::HWND hwnd) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(XDisplay(), XidOf(hwnd), &attributes) &&
         attributes.map_state == IsViewable;
}

// Moves the pointer and waits until the server has it there. (xdotool's own
// wait would hold on for long when the pointer is there already.)
inline void MovePointer(int x, int y) {
  Display* display = XDisplay();
  Window root, child;
  int root_x = 0, root_y = 0, window_x, window_y;
  unsigned int mask;
  XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &window_x,
                &window_y, &mask);
  if (root_x == x && root_y == y) return;
  RunCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
}

// The number after `label` in xwininfo's report.
inline int XwininfoValue(const std::string& report, const std::string& label) {
  const size_t at = report.find(label);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no \"" << label << "\" in " << report;
    return -1;
  }
  return atoi(report.c_str() + at + label.size());
}

inline win::RECT XwininfoRect(const std::string& report) {
  return win::RectFromOriginAndSize(XwininfoValue(report, "Absolute upper-left X:"),
                                    XwininfoValue(report, "Absolute upper-left Y:"),
                                    XwininfoValue(report, "Width:"),
                                    XwininfoValue(report, "Height:"));
}

class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testing_support::StartTestWindowing()) << "no X display"; }

  void TearDown() override {
    for (guint guard : guards_) {
      if (g_main_context_find_source_by_id(nullptr, guard) != nullptr) g_source_remove(guard);
    }
    for (win::HWND hwnd : created_) {
      if (win::IsWindow(hwnd)) win::DestroyWindow(hwnd);
    }
    SyncWithServer();
  }

  // A hidden layered pop-up whose messages are recorded in `log` before
  // `handler` (when given) answers them; DefWindowProc answers the rest.
  win::HWND MakeWindow(int x, int y, int width, int height, win::HWND owner = nullptr,
                       win::WindowProc handler = nullptr,
                       win::DWORD ex_style = win::WS_EX_LAYERED) {
    auto log = log_;
    win::HWND hwnd = win::CreateWindowEx(
        ex_style, win::WS_POPUP | win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX, x, y, width, height,
        owner,
        [log, handler](win::HWND h, win::UINT message, win::WPARAM wparam, win::LPARAM lparam) {
          log->push_back(Message{h, message, wparam, lparam});
          if (handler) return handler(h, message, wparam, lparam);
          return win::DefWindowProc(h, message, wparam, lparam);
        });
    EXPECT_NE(nullptr, hwnd);
    created_.push_back(hwnd);
    return hwnd;
  }

  // Shows the window and waits until the X server shows it.
  void ShowAndWait(win::HWND hwnd) {
    win::ShowWindow(hwnd, win::SW_SHOW);
    EXPECT_TRUE(PumpUntil([hwnd] { return MappedOnServer(hwnd); }));
    SyncWithServer();
  }

  // A modal window that never ends would hang the whole run inside its
  // loop; after a generous wait it is ended and the test fails instead.
  void EndIfStillOpenLater(win::HWND hwnd) {
    guards_.push_back(g_timeout_add_seconds(
        10,
        [](gpointer data) -> gboolean {
          win::HWND stuck = static_cast<win::HWND>(data);
          if (win::IsWindow(stuck)) {
            ADD_FAILURE() << "a modal window never ended";
            win::DestroyWindow(stuck);
          }
          return G_SOURCE_REMOVE;
        },
        hwnd));
  }

  // The messages of one number (0: all) that reached `hwnd`, in order.
  std::vector<Message> Received(win::HWND hwnd, win::UINT message = 0) const {
    std::vector<Message> got;
    for (const Message& m : *log_) {
      if (m.hwnd == hwnd && (message == 0 || m.message == message)) got.push_back(m);
    }
    return got;
  }

  std::shared_ptr<std::vector<Message>> log_ = std::make_shared<std::vector<Message>>();
  std::vector<win::HWND> created_;
  std::vector<guint> guards_;
};

}  // namespace window_test
