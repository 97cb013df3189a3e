#include "platform/win/wine_prefix.h"

#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace win {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return WithoutTrailingSlashes(home);
  if (const passwd* entry = getpwuid(getuid())) {
    if (entry->pw_dir && entry->pw_dir[0] == '/') return WithoutTrailingSlashes(entry->pw_dir);
  }
  return std::string();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The entry of `folder` called `name`, as written when it exists, else the
// first whose name differs only in ASCII case, else `name` itself.
std::string MatchEntry(const std::string& folder, const std::string& name) {
  if (Exists(folder + "/" + name)) return name;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return name;
  std::string found = name;
  while (const dirent* entry = readdir(dir)) {
    if (EqualIgnoringAsciiCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string WinePrefixFolder() {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix && prefix[0] == '/') return WithoutTrailingSlashes(prefix);
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.wine";
}

bool IsWindowsDrivePath(const std::string& path) {
  const char letter = AsciiLower(path.empty() ? '\0' : path[0]);
  return letter >= 'a' && letter <= 'z' && path.size() >= 2 && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

std::string UnixPathFromWindowsPath(const std::string& windows_path) {
  if (!IsWindowsDrivePath(windows_path)) return std::string();
  const std::string prefix = WinePrefixFolder();
  if (prefix.empty()) return std::string();
  const char drive = AsciiLower(windows_path[0]);
  std::string root;
  char resolved[PATH_MAX];
  const std::string link = prefix + "/dosdevices/" + std::string(1, drive) + ":";
  if (realpath(link.c_str(), resolved) && IsFolder(resolved)) {
    root = resolved;
  } else if (drive == 'c' && IsFolder(prefix + "/drive_c")) {
    root = prefix + "/drive_c";
  } else {
    return std::string();
  }

  std::vector<std::string> levels;
  std::string level;
  for (size_t i = 2; i <= windows_path.size(); ++i) {
    if (i == windows_path.size() || windows_path[i] == '\\' || windows_path[i] == '/') {
      if (!level.empty() && level != ".") levels.push_back(level);
      level.clear();
    } else {
      level.push_back(windows_path[i]);
    }
  }
  std::string path = root == "/" ? std::string() : root;
  for (const std::string& name : levels) {
    if (name == "..") {
      // Never above the drive's own folder, as on Windows.
      if (path.size() > root.size()) path.erase(path.find_last_of('/'));
      continue;
    }
    path += "/" + MatchEntry(path.empty() ? "/" : path, name);
  }
  return path.empty() ? std::string("/") : path;
}

}  // namespace win
