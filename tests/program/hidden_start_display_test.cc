// The client started with "show_when_start" false, as a user who lets it
// start with the desktop has it: it runs without showing its main window,
// its icon registers with the notification area (a stand-in watcher on a
// session bus of the test's own), and activating the icon shows the window.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <string>

#include "tests/program/client_process.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/private_session_bus.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace program_test {
namespace {

using testing_support::PumpUntil;

constexpr int kMainWidth = 1210;
constexpr int kMainHeight = 732;

TEST(HiddenStart, TheNotificationAreaIconBringsTheMainWindowBack) {
  XServer x;
  ASSERT_TRUE(x.ok());
  // No accessibility bus on the test's session bus.
  testing_support::ScopedEnvVar no_accessibility("NO_AT_BRIDGE", "1");
  testing_support::PrivateSessionBus bus;
  ASSERT_TRUE(bus.running()) << "dbus-daemon did not start";
  testing_support::FakeStatusNotifierWatcher watcher(bus.address());
  ASSERT_TRUE(watcher.WaitUntilOwned());

  testing_support::TempDir root;
  const std::string program = MakeProgramFolderWithSettings(
      root.path() + "/client", "{\"show_when_start\": false, \"check_update_when_start\": false}");
  ASSERT_FALSE(program.empty());

  const pid_t client = Start(program);
  ASSERT_GT(client, 0);
  // The icon comes as the splash ends.
  const bool registered =
      PumpUntil([&] { return !watcher.registered.empty(); }, std::chrono::seconds(90));
  if (!registered) Stop(client);
  ASSERT_TRUE(registered) << "the client's icon never registered";
  // The splash goes and nothing of the client stays on the screen.
  EXPECT_TRUE(WaitFor(
      [&] {
        for (const TopWindow& window : x.TopWindows()) {
          if (window.pid == client && window.viewable) return false;
        }
        return true;
      },
      30));

  GVariant* reply = g_dbus_connection_call_sync(bus.connection(), watcher.registered[0].c_str(),
                                                "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                                "Activate", g_variant_new("(ii)", 10, 10), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  EXPECT_NE(nullptr, reply);
  if (reply != nullptr) g_variant_unref(reply);
  TopWindow main_window;
  EXPECT_TRUE(
      WaitFor([&] { return x.FindShown(client, kMainWidth, kMainHeight, &main_window); }, 30))
      << "activating the icon did not show the main window";
  Stop(client);
}

// The same start where nothing shows the icon (no session bus, no XEmbed
// tray): hidden, the window could never be reached again, so it is shown
// minimised and stays in the desktop's window list.
TEST(HiddenStart, WithoutANotificationAreaTheMainWindowStaysReachable) {
  XServer x;
  ASSERT_TRUE(x.ok());
  testing_support::ScopedEnvVar no_accessibility("NO_AT_BRIDGE", "1");
  testing_support::ScopedEnvVar no_bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  testing_support::TempDir root;
  const std::string program = MakeProgramFolderWithSettings(
      root.path() + "/client", "{\"show_when_start\": false, \"check_update_when_start\": false}");
  ASSERT_FALSE(program.empty());

  const pid_t client = Start(program);
  ASSERT_GT(client, 0);
  TopWindow main_window;
  EXPECT_TRUE(
      WaitFor([&] { return x.FindShown(client, kMainWidth, kMainHeight, &main_window); }, 90))
      << "the main window stayed hidden with nothing to bring it back";
  Stop(client);
}

}  // namespace
}  // namespace program_test
