// Finding the replay files under a folder, without opening any of them.
#pragma once

#include <string>
#include <vector>

struct ReplayFileEntry {
  std::string path;            // full path, as the page knows it (see EnumerateReplayFiles)
  std::string time_text;       // creation time in local time, FileTimeToLocalText's form
  bool failed_before = false;  // for the replay list: the file could not be read before
  std::string file_path;       // full path, as the file system holds it
};

// Every file below `folder`, at any depth, whose extension is exactly
// ".StormReplay", in ascending order of the paths' UTF-16 units. A file is a
// regular file or a link to one; links to folders are not followed, and
// folders that cannot be read are passed over. The creation time is the
// file's birth time where the file system keeps one, else its modification
// time. A path that is not valid UTF-8 is listed under its ReplayPageName,
// which reaches the file again through ReplayFileOfPageName; the order is
// that of the listed names. A missing folder gives none.
std::vector<ReplayFileEntry> EnumerateReplayFiles(const std::string& folder);
