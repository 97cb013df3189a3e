#include "foundation/zelvo/inotify_instance.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace zelvo {

InotifyInstance::InotifyInstance() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

InotifyInstance::~InotifyInstance() {
  // Closing the instance drops every watch on it.
  if (fd_ >= 0) close(fd_);
}

int InotifyInstance::AddWatch(int folder_fd, uint32_t mask) {
  // inotify_add_watch takes only a path; the descriptor's entry under
  // /proc/self/fd resolves to the very folder that was opened.
  std::string path = "/proc/self/fd/" + std::to_string(folder_fd);
  return inotify_add_watch(fd_, path.c_str(), mask);
}

void InotifyInstance::RemoveWatch(int wd) { inotify_rm_watch(fd_, wd); }

}  // namespace zelvo
