/*
 * Makes a uniquely named folder with mkdtemp under TMPDIR, or under /tmp when TMPDIR is unset or
 * empty. RemoveTree tears it down by walking the tree through descriptors, without following
 * links. Alongside are small file helpers and lookups of the source folder and of the shared
 * replay folder beside it.
 */
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testing_support {

TempDir::TempDir() {
  const char* root = std::getenv("TMPDIR");
  std::string pattern = std::string(root && *root ? root : "/tmp") + "/tdir-XXXXXX";
  // mkdtemp fills in the XXXXXX in place; when it fails, the test is marked failed but the object
  // is still made, with the unfilled pattern as its path.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
  }
  path_ = pattern;
}

TempDir::~TempDir() { RemoveTree(path_); }

std::string TempDir::Child(const std::string& name) const { return path_ + "/" + name; }

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.good()) << "cannot write " << path;
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // Streaming the whole buffer copies every byte; when the file did not open, nothing is copied
  // and the result is empty.
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> FolderNames(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {
// Removes everything inside the open folder `dir`, by descriptor, so that
// neither links nor any depth of nesting get in the way.
void EmptyFolderAt(int dir) {
  // A duplicate descriptor is handed over because closedir closes the one it was given, and the
  // caller still needs `dir` afterwards.
  DIR* listing = fdopendir(dup(dir));
  if (!listing) return;
  while (struct dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    struct stat st;
    // AT_SYMLINK_NOFOLLOW describes the link itself, so a link to a folder is unlinked like a file
    // and never entered.
    if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Folders made unreadable by a test must be opened to be emptied.
      fchmodat(dir, name, 0700, 0);
      int child = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child >= 0) {
        EmptyFolderAt(child);
        close(child);
      }
      // Removed only after its contents are gone; a failure here is ignored, as is every other
      // error in the walk.
      unlinkat(dir, name, AT_REMOVEDIR);
    } else {
      unlinkat(dir, name, 0);
    }
  }
  closedir(listing);
}
}  // namespace

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  // Made accessible first, so a top folder a test left unreadable can still be opened; when open
  // fails (a file, or a link, because of O_NOFOLLOW), the path is unlinked instead.
  chmod(path.c_str(), 0700);
  int dir = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    unlink(path.c_str());
    return;
  }
  EmptyFolderAt(dir);
  close(dir);
  rmdir(path.c_str());
}

std::string SourceDir() {
  const char* dir = std::getenv("TAMBLIN_SOURCE_DIR");
  return dir ? dir : TAMBLIN_SOURCE_DIR_DEFAULT;
}

std::string SharedReplaysDir() {
  std::string source = SourceDir();
  while (source.size() > 1 && source.back() == '/') source.pop_back();
  const std::string::size_type slash = source.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : source.substr(0, slash);
  const std::string replays = parent + "/shared/replays";
  struct stat st;
  if (stat(replays.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    // Ends the test where it stands (its fixture, or the suite's set-up),
    // before it waits on replays that never come.
    throw std::runtime_error("the shared replays are missing: expected the folder " + replays);
  }
  return replays;
}

}  // namespace testing_support
