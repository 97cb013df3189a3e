// Input on the test's X server as a user makes it (xdotool drives the
// XTEST extension), and waiting until GTK has seen what the server did.
#pragma once

#include <gdk/gdk.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/main_loop_wait.h"

namespace testing_support {

// Runs a shell command; a failure to start it or a non-zero status fails
// the test. Returns what it printed.
inline std::string RunCommand(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[512];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": " << output;
  return output;
}

// Waits until the X server has answered everything asked so far, and GTK
// has handled every event the server sent before its answer.
inline void SyncWithServer() {
  gdk_display_sync(gdk_display_get_default());
  RunPending();
}

// xdotool's "mousemove --sync" to where the pointer already is waits 15 s
// for a move that never comes: such a move is sent without --sync.
inline std::string WithoutIdleSync(const std::string& arguments) {
  static const std::string kSyncMove = "mousemove --sync ";
  if (arguments.compare(0, kSyncMove.size(), kSyncMove) != 0) return arguments;
  int x = 0;
  int y = 0;
  if (sscanf(arguments.c_str() + kSyncMove.size(), "%d %d", &x, &y) != 2) return arguments;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return arguments;
  int at_x = -1;
  int at_y = -1;
  gdk_device_get_position(gdk_seat_get_pointer(gdk_display_get_default_seat(display)), nullptr,
                          &at_x, &at_y);
  if (at_x != x || at_y != y) return arguments;
  return "mousemove " + arguments.substr(kSyncMove.size());
}

// xdotool with `arguments`, then a sync.
inline void Xdotool(const std::string& arguments) {
  RunCommand("xdotool " + WithoutIdleSync(arguments) + " 2>&1");
  SyncWithServer();
}

}  // namespace testing_support
