// The client program run as the user runs it (client_program.h), and its
// windows seen as the X server sees them.
#pragma once

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/program/client_program.h"
#include "tests/support/temp_dir.h"

namespace program_test {

struct TopWindow {
  Window id = 0;
  pid_t pid = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false;
};

class XServer {
 public:
  XServer() : display_(XOpenDisplay(nullptr)) {
    // The client's windows come and go while the tree is read (the splash
    // ends): a window gone between listing and asking is no error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~XServer() {
    if (display_) XCloseDisplay(display_);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return display_ != nullptr; }

  // The root's children, bottom to top.
  std::vector<TopWindow> TopWindows() {
    std::vector<TopWindow> windows;
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                    &count)) {
      return windows;
    }
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
      TopWindow window;
      window.id = children[i];
      window.x = attributes.x;
      window.y = attributes.y;
      window.width = attributes.width;
      window.height = attributes.height;
      window.viewable = attributes.map_state == IsViewable;
      window.pid = WindowPid(children[i]);
      windows.push_back(window);
    }
    if (children) XFree(children);
    return windows;
  }

  // The topmost viewable window of `pid` with the given size, if any.
  bool FindShown(pid_t pid, int width, int height, TopWindow* found) {
    for (const TopWindow& window : TopWindows()) {
      if (window.pid == pid && window.viewable && window.width == width &&
          window.height == height) {
        *found = window;
        return true;
      }
    }
    return false;
  }

  // The topmost viewable window of `pid` whose title is `title`, if any.
  bool FindShownTitled(pid_t pid, const std::string& title, TopWindow* found) {
    for (const TopWindow& window : TopWindows()) {
      if (window.pid == pid && window.viewable && Title(window.id) == title) {
        *found = window;
        return true;
      }
    }
    return false;
  }

  // The topmost viewable window of all.
  TopWindow Topmost() {
    TopWindow top;
    for (const TopWindow& window : TopWindows()) {
      if (window.viewable) top = window;
    }
    return top;
  }

 private:
  // The window's UTF-8 title (_NET_WM_NAME), empty when it has none.
  std::string Title(Window window) {
    const Atom name_atom = XInternAtom(display_, "_NET_WM_NAME", True);
    const Atom utf8_atom = XInternAtom(display_, "UTF8_STRING", True);
    if (name_atom == None || utf8_atom == None) return std::string();
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, window, name_atom, 0, 256, False, utf8_atom, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && format == 8) {
      title.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data) XFree(data);
    return title;
  }

  pid_t WindowPid(Window window) {
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", True);
    if (pid_atom == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display_, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && items == 1 && format == 32) {
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
  }

  Display* display_;
};

// A left click at a point of the screen, as the user's pointer makes it.
inline bool ClickAt(int x, int y) {
  const std::string command =
      "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  return std::system(command.c_str()) == 0;
}

inline bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// A start that must not run: it shows a box titled 提示 (within 90 s) and
// no 1210 x 732 main window meanwhile.
inline ::testing::AssertionResult SaysSoInABoxInsteadOfRunning(XServer& x, pid_t pid) {
  TopWindow box;
  TopWindow main_window;
  bool main_shown = false;
  const bool said = WaitFor(
      [&] {
        main_shown = main_shown || x.FindShown(pid, 1210, 732, &main_window);
        return x.FindShownTitled(pid, "提示", &box);
      },
      90);
  if (main_shown) return ::testing::AssertionFailure() << "a main window came up";
  if (!said) return ::testing::AssertionFailure() << "no box titled 提示 came up";
  return ::testing::AssertionSuccess();
}

}  // namespace program_test
