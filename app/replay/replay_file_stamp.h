// What a replay file is at one moment, to tell whether it has changed since:
// its size and modification time. A writer that appends or rewrites changes
// one of them at least.
#pragma once

#include <cstdint>
#include <string>

struct ReplayFileStamp {
  int64_t size = 0;
  int64_t mtime_ns = 0;

  bool operator==(const ReplayFileStamp& other) const {
    return size == other.size && mtime_ns == other.mtime_ns;
  }
  bool operator!=(const ReplayFileStamp& other) const { return !(*this == other); }
};

// The stamp of the file at `path`; false when no regular file is there (or
// the path holds a NUL).
bool StampReplayFile(const std::string& path, ReplayFileStamp* stamp);
