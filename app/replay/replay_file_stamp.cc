/*
 * Reads a stamp from stat for a regular file only; on failure the stamp is left untouched.
 */
#include "app/replay/replay_file_stamp.h"

#include <sys/stat.h>

bool StampReplayFile(const std::string& path, ReplayFileStamp* stamp) {
  struct stat info {};
  if (path.empty() || path.find('\0') != std::string::npos || stat(path.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return false;
  }
  stamp->size = info.st_size;
  // Nanoseconds catch a rewrite within the same second.
  stamp->mtime_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return true;
}
