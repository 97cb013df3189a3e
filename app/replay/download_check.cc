/*
 * Joins the page's path to the program folder and counts the file as present only when the path
 * stays below that folder and exists; full_path is filled either way.
 */
#include "app/replay/download_check.h"

#include <algorithm>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"

DownloadedFileCheck CheckDownloadedFile(const std::string& relative_path) {
  // The page writes Windows paths; their separators are ours here.
  std::string path = relative_path;
  std::replace(path.begin(), path.end(), '\\', '/');
  DownloadedFileCheck check;
  check.full_path = base::JoinPath(base::GetExecutableDirectory(), path);
  check.exists = base::StaysBelowItsFolder(path) && base::PathExists(check.full_path);
  return check;
}
