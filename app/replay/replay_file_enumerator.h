// Finding the replay files under a folder, without opening any of them.
#pragma once

#include <string>
#include <vector>

struct ReplayFileEntry {
  std::string path;            // full path, as UTF-8 (see EnumerateReplayFiles)
  std::string time_text;       // creation time in local time, FileTimeToLocalText's form
  bool failed_before = false;  // for the replay list: the file could not be read before
};

// Every file below `folder`, at any depth, whose extension is exactly
// ".StormReplay", in ascending order of the paths' UTF-16 units. A file is a
// regular file or a link to one; links to folders are not followed, and
// folders that cannot be read are passed over. The creation time is the
// file's birth time where the file system keeps one, else its modification
// time. A path that is not valid UTF-8 comes out with U+FFFD in place of
// each bad sequence, as the page would see it. A missing folder gives none.
std::vector<ReplayFileEntry> EnumerateReplayFiles(const std::string& folder);
