// A D-Bus session bus of the test's own (dbus-daemon with a configuration
// in a temporary folder), made the process's session bus for the life of
// the object, and a small StatusNotifierWatcher that can come and go on it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

typedef struct _GDBusConnection GDBusConnection;

namespace testing_support {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // False when the daemon could not be started.
  bool running() const { return connection_ != nullptr; }
  const std::string& address() const { return address_; }
  // A connection of the test's own, apart from the one under test.
  GDBusConnection* connection() const { return connection_; }

 private:
  TempDir folder_;
  pid_t daemon_ = -1;
  std::string address_;
  std::unique_ptr<ScopedEnvVar> address_variable_;
  GDBusConnection* connection_ = nullptr;
};

// Owns org.kde.StatusNotifierWatcher on its own connection to the bus and
// records the items that register with it.
class FakeStatusNotifierWatcher {
 public:
  explicit FakeStatusNotifierWatcher(const std::string& bus_address);
  ~FakeStatusNotifierWatcher();
  FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
  FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

  // Runs the loop until the watcher owns its name; false when it never did.
  bool WaitUntilOwned();

  // The services named in RegisterStatusNotifierItem, in order.
  std::vector<std::string> registered;
  bool owned = false;

 private:
  GDBusConnection* connection_ = nullptr;
  unsigned owner_id_ = 0;
  unsigned object_id_ = 0;
};

}  // namespace testing_support
