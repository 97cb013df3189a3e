// A named mutex shared by the user's processes, standing in for the
// CreateMutexW kind: the exclusive lock of a file named after the mutex.
//
// The lock belongs to the open file, so the system drops it the moment its
// holder ends, however it ends: a crashed instance never leaves a mutex
// behind. The file itself stays; it is only a rendezvous point.
#pragma once

#include <string>

#include "platform/win/last_error.h"

namespace win {

class NamedMutex {
 public:
  NamedMutex() = default;
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Opens the mutex `name`, taking ownership when nobody holds it. True when a
  // handle came back; last_error() (and the thread's last error) is then
  // ERROR_ALREADY_EXISTS when another holder had it, in which case this
  // object holds a handle without owning the mutex, else ERROR_SUCCESS.
  // False, with the error, when no handle could be had (a name that is empty
  // or holds '/', a lock folder that cannot be written).
  bool Create(const std::string& name);

  bool valid() const { return fd_ >= 0; }
  bool owned() const { return owned_; }
  DWORD last_error() const { return last_error_; }

  // Gives the handle up, and with it the ownership.
  void Close();

  // The lock file that stands for the mutex `name`.
  static std::string LockFilePath(const std::string& name);

 private:
  int fd_ = -1;
  bool owned_ = false;
  DWORD last_error_ = ERROR_SUCCESS;
};

// The single-instance lock as one object: made with the mutex's name, it
// asks for the mutex at once and keeps what came of it (the handle, the
// ownership, the error) until Close or its end.
class InstanceMutex : public NamedMutex {
 public:
  explicit InstanceMutex(const std::string& name) { Create(name); }
};

}  // namespace win
