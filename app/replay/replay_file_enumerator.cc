#include "app/replay/replay_file_enumerator.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "app/replay/file_time_text.h"
#include "app/replay/replay_file_name.h"
#include "app/replay/replay_page_name.h"
#include "foundation/text_encoding.h"

namespace {

struct Found {
  std::u16string key;  // the sort order is that of UTF-16 units
  std::string path;    // the bytes of the file's path
  std::string time_text;
};

bool HasReplayExtension(const char* name) { return FileExtension(name) == kReplayExtension; }

// The creation time of a regular file (following a link), or false when the
// entry is not one.
bool RegularFileTime(int folder, const char* name, bool follow, int64_t* file_time) {
  struct statx info;
  const int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
  if (statx(folder, name, flags, STATX_TYPE | STATX_BTIME | STATX_MTIME, &info) != 0) {
    return false;
  }
  if (!S_ISREG(info.stx_mode)) return false;
  const statx_timestamp& when = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_mtime;
  *file_time = UnixTimeToFileTime(when.tv_sec, when.tv_nsec);
  return true;
}

// Lists one folder: replay files go to `found`, subfolders to `pending`.
void ListFolder(const std::string& path, bool follow_link, std::vector<Found>* found,
                std::vector<std::string>* pending) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISLNK(st.st_mode) ? DT_LNK
             : S_ISREG(st.st_mode) ? DT_REG
                                   : DT_UNKNOWN;
    }
    const std::string child = (path == "/" ? std::string() : path) + "/" + name;
    if (type == DT_DIR) {
      pending->push_back(child);
      continue;
    }
    if ((type != DT_REG && type != DT_LNK) || !HasReplayExtension(name)) continue;
    int64_t file_time = 0;
    if (!RegularFileTime(fd, name, type == DT_LNK, &file_time)) continue;
    found->push_back(Found{Utf8ToUtf16(child), child, FileTimeToLocalText(file_time)});
  }
  closedir(dir);
}

}  // namespace

std::vector<ReplayFileEntry> EnumerateReplayFiles(const std::string& folder) {
  std::vector<Found> found;
  if (folder.empty()) return {};
  std::string top = folder;
  while (top.size() > 1 && top.back() == '/') top.pop_back();

  // Folders wait in a list rather than on the call stack, so that a deep
  // tree holds one folder open at a time.
  std::vector<std::string> pending;
  ListFolder(top, true, &found, &pending);
  while (!pending.empty()) {
    const std::string next = std::move(pending.back());
    pending.pop_back();
    ListFolder(next, false, &found, &pending);
  }

  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.key < b.key; });
  std::vector<ReplayFileEntry> entries;
  entries.reserve(found.size());
  for (Found& item : found) {
    entries.push_back(
        ReplayFileEntry{ReplayPageName(item.path), std::move(item.time_text), false, item.path});
  }
  return entries;
}
