#include "platform/win/user_runtime_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"

namespace win {
namespace {

std::string AbsoluteFolderIn(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return std::string();
  std::string folder = value;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

bool IsPrivateFolderOfUser(const std::string& folder, uid_t user) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool usable =
      fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & 077) == 0;
  close(fd);
  return usable;
}

bool MakePrivateFolder(const std::string& folder, uid_t user) {
  // The mode is set again: the creation mask could have taken the owner's
  // own rights.
  if (mkdir(folder.c_str(), 0700) == 0) chmod(folder.c_str(), 0700);
  return IsPrivateFolderOfUser(folder, user);
}

std::string UserRuntimePath(const std::string& stem, const std::string& suffix) {
  const uid_t user = geteuid();
  const std::string runtime = AbsoluteFolderIn("XDG_RUNTIME_DIR");
  if (!runtime.empty() && IsPrivateFolderOfUser(runtime, user)) {
    return base::JoinPath(runtime, stem + suffix);
  }
  std::string temp = AbsoluteFolderIn("TMPDIR");
  if (temp.empty() || !base::DirectoryExists(temp)) temp = "/tmp";
  const std::string shared = base::JoinPath(temp, "tamblin-" + std::to_string(user));
  if (MakePrivateFolder(shared, user)) return base::JoinPath(shared, stem + suffix);

  const std::string config = base::GetUserConfigFolder();
  if (config.empty()) return std::string();
  mkdir(config.c_str(), 0700);
  const std::string own = base::JoinPath(config, "Tamblin");
  if (MakePrivateFolder(own, user)) return base::JoinPath(own, stem + suffix);
  return std::string();
}

}  // namespace win
