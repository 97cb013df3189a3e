// One inotify instance and the watches on it.
//
// Folders are named by open descriptors rather than by path, so that a watch
// lands on exactly the folder that was opened (and listed), however long its
// path and whatever happens to the names above it meanwhile.
#pragma once

#include <cstdint>

namespace zelvo {

class InotifyInstance {
 public:
  // A non-blocking, close-on-exec instance; check valid().
  InotifyInstance();
  // Virtual so that tests can stand in for a kernel that refuses watches.
  virtual ~InotifyInstance();
  InotifyInstance(const InotifyInstance&) = delete;
  InotifyInstance& operator=(const InotifyInstance&) = delete;

  bool valid() const { return fd_ >= 0; }
  // The descriptor to read events from and to poll.
  int fd() const { return fd_; }

  // Watches the folder open at `folder_fd` for the events in `mask`. Returns
  // the watch descriptor (the existing one when the folder is watched
  // already), or -1 with errno set: ENOSPC when the user's watch limit is
  // reached.
  virtual int AddWatch(int folder_fd, uint32_t mask);
  virtual void RemoveWatch(int wd);

 private:
  int fd_ = -1;
};

}  // namespace zelvo
