// Whether a file the page downloaded earlier is still there
// ("tb.action.is_url_already_downloaded" answers [exists, its two texts back
// unchanged, full_path]).
#pragma once

#include <string>

struct DownloadedFileCheck {
  bool exists = false;
  std::string full_path;  // the program folder joined with the relative path
};

// Looks for `relative_path` (with '\' or '/' between its parts) below the
// program's folder. A path that could point elsewhere, an absolute one or
// one with a ".." part or a zero byte, is not looked for: it gives false.
DownloadedFileCheck CheckDownloadedFile(const std::string& relative_path);
