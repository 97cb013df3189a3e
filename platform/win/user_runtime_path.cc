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

std::string UserRuntimePath(const std::string& stem, const std::string& suffix, size_t longest) {
  const uid_t user = geteuid();
  const std::string name = stem + suffix;
  auto fits = [&](const std::string& folder) {
    return base::JoinPath(folder, name).size() <= longest;
  };
  const std::string runtime = AbsoluteFolderIn("XDG_RUNTIME_DIR");
  if (!runtime.empty() && fits(runtime) && IsPrivateFolderOfUser(runtime, user)) {
    return base::JoinPath(runtime, name);
  }
  std::string temp = AbsoluteFolderIn("TMPDIR");
  if (temp.empty() || !base::DirectoryExists(temp)) temp = "/tmp";
  const std::string shared = base::JoinPath(temp, "tamblin-" + std::to_string(user));
  if (fits(shared) && MakePrivateFolder(shared, user)) return base::JoinPath(shared, name);

  const std::string config = base::GetUserConfigFolder();
  if (config.empty()) return std::string();
  const std::string own = base::JoinPath(config, "Tamblin");
  if (!fits(own)) return std::string();
  mkdir(config.c_str(), 0700);
  if (MakePrivateFolder(own, user)) return base::JoinPath(own, name);
  return std::string();
}

}  // namespace win
