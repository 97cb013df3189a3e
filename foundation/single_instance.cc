#include "foundation/single_instance.h"

#include <unistd.h>

#include "platform/win/instance_socket.h"
#include "platform/win/named_mutex.h"

int AllowWindowMessage(unsigned /*message*/, bool /*allow*/) { return 0; }

bool ActivateRunningInstance() {
  win::CopyDataRecord record;
  record.id = kActivateInstanceRecordId;
  return win::SendCopyData(win::InstanceSocketPath(kInstancePropertyName), record,
                           kActivateInstanceTimeoutMs, geteuid());
}

bool IsMutexPresent(const std::string& name) {
  win::NamedMutex mutex;
  return mutex.Create(name) && mutex.last_error() == win::ERROR_ALREADY_EXISTS;
}
