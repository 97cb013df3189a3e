#include "platform/win/wine_prefix.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/win/steam_library_folders.h"

extern char** environ;

namespace win {
namespace {

// The walk that finds a prefix's newest replay stops at these, so that a
// huge or looping tree cannot hold the search: the game's own layout is
// Accounts/<account>/<hero>/Replays/<kind>/<file>, with a few thousand
// files at most.
constexpr int kMaxReplayWalkDepth = 8;
constexpr size_t kMaxReplayWalkEntries = 100000;

constexpr char kProtonUserName[] = "steamuser";
constexpr char kPublicUserName[] = "Public";

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? WithoutTrailingSlashes(value) : std::string();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string RealPathOf(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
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

// The names in `folder` but "." and "..", in byte order; empty when it
// cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The Documents folder of the prefix that holds the game's folder: the
// user's own first, then Proton's, then any other but the shared one.
std::string GameDocumentsOf(const std::string& prefix) {
  const std::string users = prefix + "/drive_c/users";
  if (!base::DirectoryExists(users)) return std::string();
  std::vector<std::string> order;
  const std::string own = base::GetUserName();
  if (!own.empty() && own.find('/') == std::string::npos) order.push_back(own);
  if (own != kProtonUserName) order.push_back(kProtonUserName);
  for (const std::string& name : FolderEntries(users)) {
    if (name != own && name != kProtonUserName && name != kPublicUserName) order.push_back(name);
  }
  for (const std::string& name : order) {
    // stat() follows the link Wine's desktop integration makes from
    // Documents to the desktop's own folder.
    const std::string documents = users + "/" + name + "/Documents";
    if (base::DirectoryExists(documents + "/" + kGameDocumentsFolderName)) return documents;
  }
  return std::string();
}

bool HasReplayExtension(const std::string& name) {
  const size_t length = sizeof(kGameReplayExtension) - 1;
  return name.size() > length &&
         name.compare(name.size() - length, length, kGameReplayExtension) == 0;
}

bool IsNewer(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The time of the newest replay under the Documents folder's replay folder;
// {0, 0} without one. Links inside the tree are not followed.
timespec NewestReplayTime(const std::string& documents) {
  timespec newest{0, 0};
  std::vector<std::pair<std::string, int>> pending = {
      {documents + "/" + kGameDocumentsFolderName + "/" + kGameReplaysFolderName, 0}};
  size_t visited = 0;
  while (!pending.empty() && visited < kMaxReplayWalkEntries) {
    const auto [folder, depth] = pending.back();
    pending.pop_back();
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    while (const dirent* entry = readdir(dir)) {
      if (++visited > kMaxReplayWalkEntries) break;
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "/" + name;
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (depth + 1 < kMaxReplayWalkDepth) pending.emplace_back(path, depth + 1);
      } else if (S_ISREG(st.st_mode) && HasReplayExtension(name)) {
        if (IsNewer(st.st_mtim, newest)) newest = st.st_mtim;
      }
    }
    closedir(dir);
  }
  return newest;
}

// The prefixes the launchers make, in the order they are tried, with the
// places they were looked for in.
std::vector<std::string> LauncherPrefixes(const std::string& home,
                                          std::vector<std::string>* places) {
  std::vector<std::string> prefixes;
  const auto each_entry_of = [&](const std::string& folder) {
    places->push_back(folder + "/*");
    for (const std::string& name : FolderEntries(folder)) prefixes.push_back(folder + "/" + name);
  };
  if (!home.empty()) {
    places->push_back(home + "/.wine");
    prefixes.push_back(home + "/.wine");
    each_entry_of(home + "/Games");
    each_entry_of(home + "/.local/share/bottles/bottles");
    each_entry_of(home + "/.var/app/com.usebottles.bottles/data/bottles/bottles");
    each_entry_of(home + "/.PlayOnLinux/wineprefix");
  }
  // Steam's own folders are named whether they exist or not; the other
  // libraries once read.
  const std::vector<std::string> roots = SteamRootFolders(home);
  const std::vector<std::string> libraries = SteamLibraryFolders(home);
  const std::string compatdata = "/steamapps/compatdata";
  for (const std::string& root : roots) places->push_back(root + compatdata + "/*/pfx");
  for (const std::string& library : libraries) {
    if (std::find(roots.begin(), roots.end(), library) == roots.end()) {
      places->push_back(library + compatdata + "/*/pfx");
    }
    for (const std::string& name : FolderEntries(library + compatdata)) {
      prefixes.push_back(library + compatdata + "/" + name + "/pfx");
    }
  }
  return prefixes;
}

}  // namespace

std::string PrefixHoldingPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return std::string();
  const std::string level = "/drive_c";
  size_t end = path.size();
  while (end > 0) {
    const size_t found = path.rfind(level, end - 1);
    if (found == std::string::npos) break;
    const size_t after = found + level.size();
    if (after == path.size() || path[after] == '/') {
      return path.substr(0, found);
    }
    if (found == 0) break;
    end = found;
  }
  return std::string();
}

GamePrefix FindGamePrefix(const std::string& game_path_setting) {
  GamePrefix result;
  const std::string home = base::GetHomeFolder();
  const std::string from_environment = AbsoluteEnv("WINEPREFIX");
  const std::string from_setting = WithoutTrailingSlashes(PrefixHoldingPath(game_path_setting));

  // Named on purpose: the first that holds the game is the one.
  for (const std::string& prefix : {from_environment, from_setting}) {
    if (prefix.empty()) continue;
    result.places.push_back(prefix);
    const std::string documents = GameDocumentsOf(prefix);
    if (!documents.empty()) {
      result.folder = prefix;
      result.documents = documents;
      return result;
    }
  }

  std::set<std::string> seen;
  timespec newest{-1, 0};
  for (const std::string& prefix : LauncherPrefixes(home, &result.places)) {
    const std::string documents = GameDocumentsOf(prefix);
    if (documents.empty() || !seen.insert(RealPathOf(prefix)).second) continue;
    const timespec time = NewestReplayTime(documents);
    if (IsNewer(time, newest)) {
      newest = time;
      result.folder = prefix;
      result.documents = documents;
    }
  }
  if (!result.folder.empty()) return result;

  // No prefix holds the game's Documents: the game's programs would still
  // run in the one the setting points into, else in Wine's own default.
  if (!from_setting.empty()) {
    result.folder = from_setting;
  } else if (!from_environment.empty()) {
    result.folder = from_environment;
  } else if (!home.empty()) {
    result.folder = home + "/.wine";
  }
  return result;
}

std::vector<std::string> GameProgramEnvironment(const std::string& prefix) {
  std::vector<std::string> environment;
  const std::string key = "WINEPREFIX=";
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    if (prefix.empty() || text.compare(0, key.size(), key) != 0) environment.push_back(text);
  }
  if (!prefix.empty()) environment.push_back(key + prefix);
  return environment;
}

bool IsWindowsDrivePath(const std::string& path) {
  const char letter = AsciiLower(path.empty() ? '\0' : path[0]);
  return letter >= 'a' && letter <= 'z' && path.size() >= 2 && path[1] == ':' &&
         (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

std::string UnixPathFromWindowsPath(const std::string& prefix_folder,
                                    const std::string& windows_path) {
  if (!IsWindowsDrivePath(windows_path) || prefix_folder.empty()) return std::string();
  const std::string prefix = WithoutTrailingSlashes(prefix_folder);
  const char drive = AsciiLower(windows_path[0]);
  std::string root;
  char resolved[PATH_MAX];
  const std::string link = prefix + "/dosdevices/" + std::string(1, drive) + ":";
  if (realpath(link.c_str(), resolved) && base::DirectoryExists(resolved)) {
    root = resolved;
  } else if (drive == 'c' && base::DirectoryExists(prefix + "/drive_c")) {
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

std::string WindowsPathFromUnixPath(const std::string& prefix_folder,
                                    const std::string& unix_path) {
  if (unix_path.empty() || unix_path[0] != '/') return std::string();
  const std::string path = WithoutTrailingSlashes(RealPathOf(unix_path));
  // Z: is Wine's drive for the root; a drive whose folder holds the path
  // says it shorter, and the deepest such folder the shortest.
  char drive = 'z';
  std::string root;
  const auto consider = [&](char letter, const std::string& folder) {
    if (folder.size() <= root.size()) return;
    if (path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0) {
      drive = letter;
      root = folder;
    }
  };
  if (!prefix_folder.empty()) {
    const std::string prefix = WithoutTrailingSlashes(prefix_folder);
    bool has_c = false;
    for (const std::string& name : FolderEntries(prefix + "/dosdevices")) {
      const char letter = AsciiLower(name.empty() ? '\0' : name[0]);
      if (name.size() != 2 || name[1] != ':' || letter < 'a' || letter > 'z') continue;
      char resolved[PATH_MAX];
      const std::string link = prefix + "/dosdevices/" + name;
      if (!realpath(link.c_str(), resolved) || !base::DirectoryExists(resolved)) continue;
      has_c = has_c || letter == 'c';
      if (std::string(resolved) != "/") consider(letter, WithoutTrailingSlashes(resolved));
    }
    if (!has_c && base::DirectoryExists(prefix + "/drive_c"))
      consider('c', RealPathOf(prefix + "/drive_c"));
  }
  std::string rest = path.substr(root.size());
  std::replace(rest.begin(), rest.end(), '/', '\\');
  if (rest.empty()) rest = "\\";
  return std::string(1, static_cast<char>(drive - 'a' + 'A')) + ":" + rest;
}

}  // namespace win
