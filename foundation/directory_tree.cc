#include "foundation/directory_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/win/last_error.h"

namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (start < path.size()) {
    std::string::size_type slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Every outcome, success included, is also the thread's last error, so that
// no earlier call's error is read as this one's.
uint32_t Outcome(uint32_t code) {
  win::SetLastError(code);
  return code;
}

// `mode` applies to the deepest level; `upper_mode` to the others.
uint32_t MakeTree(const std::string& path, const mode_t* mode, mode_t upper_mode) {
  if (base::DirectoryExists(path)) return Outcome(0);
  if (!base::IsAbsolutePath(path)) return Outcome(win::ERROR_BAD_PATHNAME);

  // The walk goes level by level through folder descriptors, so no length
  // limit applies to the path as a whole, only to each name in it.
  std::vector<std::string> parts = Components(path);
  if (parts.empty()) return Outcome(0);  // "/" (or "//"), which always exists
  int dir = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return Outcome(win::SetLastErrorFromErrno());

  uint32_t outcome = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const mode_t level_mode = last && mode ? *mode : upper_mode;
    const char* name = parts[i].c_str();
    if (mkdirat(dir, name, level_mode) == 0) {
      outcome = 0;
    } else {
      outcome = win::ErrnoToWinError(errno);
      struct stat st;
      // A level that exists as a folder reports 183 like on Windows, except
      // the last, which then is simply there.
      if (last && errno == EEXIST && fstatat(dir, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
        outcome = 0;
    }
    if (last) break;
    int next = openat(dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) {
      // A file (or an unreadable folder) in the way: nothing below can be made.
      outcome = win::ErrnoToWinError(errno);
      break;
    }
    ::close(dir);
    dir = next;
  }
  ::close(dir);
  win::SetLastError(outcome);
  return outcome;
}

}  // namespace

uint32_t CreateDirectoryTree(const std::string& path, const mode_t* mode) {
  return MakeTree(path, mode, 0777);
}

uint32_t CreatePrivateDirectoryTree(const std::string& path) {
  const mode_t mode = 0700;
  return MakeTree(path, &mode, mode);
}

uint32_t CreateParentDirectory(const std::string& path) {
  std::string parent = base::RemoveLastComponent(path);
  if (parent.empty()) return Outcome(win::ERROR_BAD_PATHNAME);
  return CreateDirectoryTree(parent);
}
