/*
 * Helpers for a second start. ActivateRunningInstance sends the activation record to this
 * effective user's instance socket. HandOverToRunningInstance retries it every 100 ms until its
 * deadline. IsMutexPresent probes a named mutex.
 */
#include "foundation/single_instance.h"

#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/win/instance_socket.h"
#include "platform/win/named_mutex.h"

int AllowWindowMessage(unsigned /*message*/, bool /*allow*/) { return 0; }

bool ActivateRunningInstance() {
  win::CopyDataRecord record;
  record.id = kActivateInstanceRecordId;
  return win::SendCopyData(win::InstanceSocketPath(kInstancePropertyName), record,
                           kActivateInstanceTimeoutMs, geteuid());
}

bool HandOverToRunningInstance(int wait_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (ActivateRunningInstance()) return true;
    // The deadline is checked after each attempt, so one attempt is made even when wait_ms is zero
    // or negative.
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool IsMutexPresent(const std::string& name) {
  win::NamedMutex mutex;
  return mutex.Create(name) && mutex.last_error() == win::ERROR_ALREADY_EXISTS;
}
