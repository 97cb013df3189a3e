#include "app/replay/user_temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/file_util.h"

namespace {

bool IsPrivateFolderOfUser(int folder, uid_t user) {
  struct stat st;
  if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user) return false;
  return (st.st_mode & 077) == 0 || fchmod(folder, 0700) == 0;
}

}  // namespace

std::string GetUserTempFolder() {
  const char* tmpdir = getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return tmpdir;
  return PrivateUserFolderIn("/tmp");
}

std::string PrivateUserFolderIn(const std::string& parent) {
  const uid_t user = getuid();
  const std::string folder = base::JoinPath(parent, "tamblin-" + std::to_string(user));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::string();
  const bool usable = IsPrivateFolderOfUser(fd, user);
  close(fd);
  return usable ? folder : std::string();
}
