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

std::string UsableTempFolder() {
  const std::string temp = AbsoluteFolderIn("TMPDIR");
  // access() asks the file system too, so a folder of a read-only mount
  // counts as unusable, as it would be for any file made in it.
  struct stat st;
  if (!temp.empty() && stat(temp.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      access(temp.c_str(), W_OK | X_OK) == 0) {
    return temp;
  }
  return std::string();
}

namespace {

// PrivateUserFolderIn, passing over a folder in which the path of `name`
// would be longer than `longest` bytes.
std::string PrivateFolderFitting(const std::string& parent, const std::string& name,
                                 size_t longest) {
  const uid_t user = geteuid();
  auto fits = [&](const std::string& folder) {
    return base::JoinPath(folder, name).size() <= longest;
  };
  const std::string shared = base::JoinPath(parent, "tamblin-" + std::to_string(user));
  if (fits(shared) && MakePrivateFolder(shared, user)) return shared;

  const std::string config = base::GetUserConfigFolder();
  if (config.empty()) return std::string();
  const std::string own = base::JoinPath(config, "Tamblin");
  if (!fits(own)) return std::string();
  mkdir(config.c_str(), 0700);
  if (MakePrivateFolder(own, user)) return own;
  return std::string();
}

}  // namespace

std::string PrivateUserFolderIn(const std::string& parent) {
  return PrivateFolderFitting(parent, std::string(), std::string::npos);
}

std::string UserRuntimePath(const std::string& stem, const std::string& suffix, size_t longest) {
  const std::string name = stem + suffix;
  const std::string runtime = AbsoluteFolderIn("XDG_RUNTIME_DIR");
  if (!runtime.empty() && base::JoinPath(runtime, name).size() <= longest &&
      IsPrivateFolderOfUser(runtime, geteuid())) {
    return base::JoinPath(runtime, name);
  }
  std::string temp = UsableTempFolder();
  if (temp.empty()) temp = "/tmp";
  const std::string folder = PrivateFolderFitting(temp, name, longest);
  return folder.empty() ? std::string() : base::JoinPath(folder, name);
}

}  // namespace win
