#include "platform/win/documents_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace win {
namespace {

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (home.empty()) {
    if (const passwd* entry = getpwuid(getuid())) {
      if (entry->pw_dir && entry->pw_dir[0] == '/') home = entry->pw_dir;
    }
  }
  return WithoutTrailingSlashes(home);
}

std::string UserName() {
  const char* user = std::getenv("USER");
  if (user && *user) return user;
  const passwd* entry = getpwuid(getuid());
  return entry && entry->pw_name ? std::string(entry->pw_name) : std::string();
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of XDG_DOCUMENTS_DIR as user-dirs.dirs writes it: a shell word
// in double quotes, "$HOME/..." or an absolute path. Empty when absent or of
// another form.
std::string XdgDocumentsSetting(const std::string& home) {
  std::string config = AbsoluteEnv("XDG_CONFIG_HOME");
  if (config.empty()) config = home + "/.config";
  std::ifstream in(WithoutTrailingSlashes(config) + "/user-dirs.dirs");
  const std::string key = "XDG_DOCUMENTS_DIR=";
  std::string line;
  std::string found;
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    const std::string quoted = line.substr(start + key.size());
    if (quoted.size() < 2 || quoted.front() != '"') continue;
    std::string value;
    bool closed = false;
    for (size_t i = 1; i < quoted.size(); ++i) {
      if (quoted[i] == '\\' && i + 1 < quoted.size()) {
        value.push_back(quoted[++i]);
      } else if (quoted[i] == '"') {
        closed = true;
        break;
      } else {
        value.push_back(quoted[i]);
      }
    }
    if (!closed) continue;
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      found = home + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      found = value;
    }
    // The last assignment wins, as when the shell reads the file.
  }
  return WithoutTrailingSlashes(found);
}

}  // namespace

std::string GetDocumentsFolder() {
  const std::string home = HomeFolder();
  std::string prefix = AbsoluteEnv("WINEPREFIX");
  if (prefix.empty() && !home.empty()) prefix = home + "/.wine";
  const std::string user = UserName();
  if (!prefix.empty() && !user.empty() && user.find('/') == std::string::npos) {
    const std::string wine_documents =
        WithoutTrailingSlashes(prefix) + "/drive_c/users/" + user + "/Documents";
    if (IsFolder(wine_documents + "/" + kGameDocumentsFolderName)) return wine_documents;
  }
  if (home.empty()) return std::string();
  const std::string xdg = XdgDocumentsSetting(home);
  return xdg.empty() ? home + "/Documents" : xdg;
}

}  // namespace win
