#include "platform/win/user_runtime_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace win {
namespace {

bool IsAbsoluteFolder(const char* path) {
  struct stat st;
  return path && path[0] == '/' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithoutTrailingSlashes(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder == "/" ? std::string() : folder;
}

}  // namespace

std::string UserRuntimePath(const std::string& stem, const std::string& suffix) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (IsAbsoluteFolder(runtime)) {
    return WithoutTrailingSlashes(runtime) + "/" + stem + suffix;
  }
  const char* temp = std::getenv("TMPDIR");
  std::string folder = IsAbsoluteFolder(temp) ? WithoutTrailingSlashes(temp) : "/tmp";
  return folder + "/" + stem + "-" + std::to_string(geteuid()) + suffix;
}

}  // namespace win
