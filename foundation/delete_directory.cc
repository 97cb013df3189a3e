#include "foundation/delete_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

// The walk goes through folder descriptors, one name at a time, so neither
// the length of a path nor a link swapped in for a folder can make it act on
// anything outside the tree. Only one folder is open at any moment: the walk
// climbs back through "..", checked against the identity it noted on the way
// down, so the depth of the tree is not bounded by the descriptor limit.

namespace {

struct Level {
  dev_t device;
  ino_t inode;
  std::string name;                // this folder's name in its parent
  std::vector<std::string> names;  // entries still to handle, taken from the back
};

// The names inside the open folder `dir`, "." and ".." left out. False when
// the folder cannot be listed.
bool ListNames(int dir, std::vector<std::string>* names) {
  int copy = dup(dir);
  if (copy < 0) return false;
  DIR* listing = fdopendir(copy);
  if (!listing) {
    close(copy);
    return false;
  }
  while (struct dirent* entry = readdir(listing)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    names->push_back(entry->d_name);
  }
  closedir(listing);
  return true;
}

bool SameFolder(int dir, const Level& level) {
  struct stat st;
  return fstat(dir, &st) == 0 && st.st_dev == level.device && st.st_ino == level.inode;
}

bool SameEntry(const struct stat& st, const struct stat& seen) {
  return st.st_dev == seen.st_dev && st.st_ino == seen.st_ino;
}

// Opens the sub-folder `name` of `dir` for listing without following a link,
// first giving its owner the rights that listing and emptying it need (the
// counterpart of clearing a read-only attribute). -1 when it cannot be opened
// or is no longer the folder that was examined. The name is pinned first by
// a descriptor that follows no link; the mode is changed and the folder
// opened through that descriptor, so a link swapped in for the name after it
// was examined is never followed, and its target's mode stays as it was.
int OpenSubFolder(int dir, const char* name, const struct stat& seen) {
  const int pinned = openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (pinned < 0) return -1;
  struct stat st;
  if (fstat(pinned, &st) != 0 || !S_ISDIR(st.st_mode) || !SameEntry(st, seen)) {
    close(pinned);
    return -1;
  }
  const mode_t wanted = S_IRUSR | S_IWUSR | S_IXUSR;
  if ((st.st_mode & wanted) != wanted) {
    // A descriptor opened for its path alone takes no fchmod; its entry
    // under /proc names exactly the folder it holds.
    const std::string held = "/proc/self/fd/" + std::to_string(pinned);
    chmod(held.c_str(), (st.st_mode & 07777) | wanted);
  }
  const int child = openat(pinned, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(pinned);
  return child;
}

}  // namespace

int DeleteDirectoryRecursive(const std::string& folder) {
  if (folder.empty()) return 0;
  // The folder named by the caller is taken as it is, link or not; only what
  // lies inside it is never followed.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  struct stat top;
  std::vector<Level> levels(1);
  if (fstat(dir, &top) != 0 || !ListNames(dir, &levels[0].names)) {
    close(dir);
    return 0;
  }
  levels[0].device = top.st_dev;
  levels[0].inode = top.st_ino;

  for (;;) {
    Level& level = levels.back();
    if (level.names.empty()) {
      if (levels.size() == 1) break;
      // Back up one level and remove the folder just emptied.
      const std::string name = level.name;
      levels.pop_back();
      int parent = openat(dir, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(dir);
      dir = parent;
      // The tree was moved under the walk: where ".." leads is not known,
      // so nothing more is touched.
      if (dir < 0 || !SameFolder(dir, levels.back())) break;
      unlinkat(dir, name.c_str(), AT_REMOVEDIR);
      continue;
    }

    const std::string name = std::move(level.names.back());
    level.names.pop_back();
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode)) {
      // A file that cannot go now stays; there is no deletion at restart.
      unlinkat(dir, name.c_str(), 0);
      continue;
    }
    int child = OpenSubFolder(dir, name.c_str(), st);
    Level next{st.st_dev, st.st_ino, name, {}};
    if (child < 0 || !ListNames(child, &next.names)) {
      if (child >= 0) close(child);
      unlinkat(dir, name.c_str(), AT_REMOVEDIR);  // goes only if already empty
      continue;
    }
    close(dir);
    dir = child;
    levels.push_back(std::move(next));
  }
  if (dir >= 0) close(dir);
  return 1;
}
