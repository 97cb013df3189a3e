#include "app/replay/download_check.h"

#include <algorithm>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"

namespace {

bool StaysBelowItsFolder(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  if (!path.empty() && path[0] == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

DownloadedFileCheck CheckDownloadedFile(const std::string& relative_path) {
  // The page writes Windows paths; their separators are ours here.
  std::string path = relative_path;
  std::replace(path.begin(), path.end(), '\\', '/');
  DownloadedFileCheck check;
  check.full_path = base::JoinPath(base::GetExecutableDirectory(), path);
  check.exists = StaysBelowItsFolder(path) && base::PathExists(check.full_path);
  return check;
}
