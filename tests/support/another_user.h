// Files another local user would have made first where every user may make
// them (the temporary folder). Handing a file to another user needs root:
// elsewhere the files stay the test's own, open to all.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

// "nobody".
constexpr uid_t kAnotherUser = 65534;

inline bool CanActAsAnotherUser() { return geteuid() == 0; }

// Gives `path` (not what a link names) to the other user, where the test may.
inline void GiveToAnotherUser(const std::string& path) {
  if (CanActAsAnotherUser()) {
    EXPECT_EQ(0, lchown(path.c_str(), kAnotherUser, kAnotherUser)) << path;
  }
}

inline sockaddr_un UnixSocketAddress(const std::string& path) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  return address;
}

// A socket listening at `path`, open to all and the other user's; the
// caller closes the descriptor.
inline int AnotherUsersListener(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = UnixSocketAddress(path);
  EXPECT_EQ(0, bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address))) << path;
  EXPECT_EQ(0, listen(fd, 1));
  EXPECT_EQ(0, chmod(path.c_str(), 0666));
  GiveToAnotherUser(path);
  return fd;
}

}  // namespace testing_support
