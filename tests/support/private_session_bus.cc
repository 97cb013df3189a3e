/*
 * Starts a private dbus-daemon from a generated configuration, reads the address it prints through
 * a pipe, exports that address as the session bus address and opens the test's own connection to
 * it. The fake watcher opens a separate connection to a given address, exports the registration
 * method at a fixed object path and asks for the watcher's well-known name. OnNameAcquired sets
 * owned once the bus grants the name, and OnWatcherMethod appends each registered service. Both
 * callbacks run only while the GLib main loop is pumped, which WaitUntilOwned does.
 */
#include "tests/support/private_session_bus.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/main_loop_wait.h"

namespace testing_support {
namespace {

// A session bus that listens in the folder put in for @FOLDER@ and lets any connection own any
// name and send to any destination, so neither the code under test nor the fake watcher needs a
// policy of its own.
constexpr char kConfig[] =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig>\n"
    "  <type>session</type>\n"
    "  <listen>unix:dir=@FOLDER@</listen>\n"
    "  <policy context=\"default\">\n"
    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "    <allow eavesdrop=\"true\"/>\n"
    "    <allow own=\"*\"/>\n"
    "  </policy>\n"
    "</busconfig>\n";

constexpr char kWatcherIntrospection[] =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    " <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/>"
    " </method>"
    "</interface></node>";

// Called on the watcher's connection for each call to its exported object; every call, known or
// not, is answered with an empty reply.
void OnWatcherMethod(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                     const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer data) {
  auto* watcher = static_cast<FakeStatusNotifierWatcher*>(data);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    // "(&s)" borrows the string from `parameters`, which stays alive until the push_back below
    // copies it into a std::string.
    g_variant_get(parameters, "(&s)", &service);
    // Hosts accept a bus name or an object path; a name is what the client
    // sends.
    watcher->registered.push_back(service != nullptr && service[0] == '/' ? sender : service);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kWatcherVTable = {OnWatcherMethod, nullptr, nullptr, {nullptr}};

void OnNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<FakeStatusNotifierWatcher*>(data)->owned = true;
}

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
  std::string config = kConfig;
  // 8 is the length of "@FOLDER@", which the constant always contains, so the find cannot miss.
  config.replace(config.find("@FOLDER@"), 8, folder_.path());
  const std::string config_path = folder_.Child("session.conf");
  WriteFile(config_path, config);

  int address_pipe[2];
  if (pipe(address_pipe) != 0) return;
  // The child puts the pipe's write end on its standard output, where --print-address=1 makes the
  // daemon write its address; 127 is its exit status when the program cannot be run.
  daemon_ = fork();
  if (daemon_ == 0) {
    dup2(address_pipe[1], STDOUT_FILENO);
    close(address_pipe[0]);
    const std::string config_arg = "--config-file=" + config_path;
    execlp("dbus-daemon", "dbus-daemon", config_arg.c_str(), "--nofork", "--print-address=1",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its copy of the write end, so read returns 0 once the child exits or closes
  // its output without writing a line.
  close(address_pipe[1]);
  char buffer[512];
  ssize_t length = 0;
  // Reads until a newline, end of file, an error, or 511 bytes, which keeps one byte of the 512
  // spare; the address arrives as a single line.
  while (length < static_cast<ssize_t>(sizeof(buffer)) - 1) {
    const ssize_t got = read(address_pipe[0], buffer + length, sizeof(buffer) - 1 - length);
    if (got <= 0) break;
    length += got;
    if (buffer[length - 1] == '\n') break;
  }
  close(address_pipe[0]);
  address_.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
  while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) {
    address_.pop_back();
  }
  // With no address there is no connection, so running() stays false, while the destructor still
  // stops the daemon.
  if (address_.empty()) return;
  address_variable_ = std::make_unique<ScopedEnvVar>("DBUS_SESSION_BUS_ADDRESS", address_);
  connection_ = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (connection_ != nullptr) {
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  // daemon_ stays -1 when pipe or fork failed; otherwise it is the child's pid, which is signalled
  // and then reaped.
  if (daemon_ > 0) {
    kill(daemon_, SIGTERM);
    waitpid(daemon_, nullptr, 0);
  }
}

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(const std::string& bus_address) {
  connection_ = g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (connection_ == nullptr) return;
  // Parsed once per process and never freed; every watcher registers against the same interface
  // description.
  static GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
  object_id_ =
      g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", info->interfaces[0],
                                        &kWatcherVTable, this, nullptr, nullptr);
  // Owning the name completes asynchronously: owned becomes true only when a later pass of the
  // loop runs OnNameAcquired.
  owner_id_ = g_bus_own_name_on_connection(connection_, "org.kde.StatusNotifierWatcher",
                                           G_BUS_NAME_OWNER_FLAGS_NONE, OnNameAcquired, nullptr,
                                           this, nullptr);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
  if (connection_ == nullptr) return;
  if (owner_id_ != 0) g_bus_unown_name(owner_id_);
  if (object_id_ != 0) g_dbus_connection_unregister_object(connection_, object_id_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

bool FakeStatusNotifierWatcher::WaitUntilOwned() {
  // The result is read from owned itself, so it is true whenever the name arrived while the loop
  // ran.
  PumpUntil([this] { return owned; });
  return owned;
}

}  // namespace testing_support
