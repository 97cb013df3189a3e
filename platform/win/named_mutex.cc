#include "platform/win/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/user_runtime_path.h"

namespace win {

NamedMutex::~NamedMutex() { Close(); }

std::string NamedMutex::LockFilePath(const std::string& name) {
  return UserRuntimePath(name, ".lock");
}

bool NamedMutex::Create(const std::string& name) {
  Close();
  if (name.empty() || name.find('/') != std::string::npos) {
    last_error_ = ERROR_BAD_PATHNAME;
    SetLastError(last_error_);
    return false;
  }
  // O_CLOEXEC matters: a program we start must never inherit the lock and
  // keep the mutex alive after we are gone. O_NOFOLLOW keeps a planted link
  // in a shared temporary folder from redirecting us.
  std::string path = LockFilePath(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    last_error_ = SetLastErrorFromErrno();
    return false;
  }
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    owned_ = true;
    last_error_ = ERROR_SUCCESS;
  } else if (errno == EWOULDBLOCK) {
    last_error_ = ERROR_ALREADY_EXISTS;
  } else {
    last_error_ = SetLastErrorFromErrno();
    close(fd);
    return false;
  }
  fd_ = fd;
  SetLastError(last_error_);
  return true;
}

void NamedMutex::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  owned_ = false;
}

}  // namespace win
