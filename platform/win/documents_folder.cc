#include "platform/win/documents_folder.h"

#include <sstream>

#include "platform/base/path_service.h"
#include "platform/win/existing_file.h"

namespace win {
namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The value of XDG_DOCUMENTS_DIR as user-dirs.dirs writes it: a shell word
// in double quotes, "$HOME/..." or an absolute path. Empty when absent or of
// another form.
std::string XdgDocumentsSetting(const std::string& home) {
  const std::string config = base::GetUserConfigFolder();
  if (config.empty()) return std::string();
  // Read without waiting: a FIFO there must not hold the start.
  std::string text;
  bool exists = false;
  if (!ReadExistingFile(WithoutTrailingSlashes(config) + "/user-dirs.dirs", &text, &exists)) {
    return std::string();
  }
  std::istringstream in(text);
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

std::string DesktopDocumentsFolder() {
  const std::string home = base::GetHomeFolder();
  if (home.empty()) return std::string();
  const std::string xdg = XdgDocumentsSetting(home);
  return xdg.empty() ? home + "/Documents" : xdg;
}

std::string GetDocumentsFolder(const GamePrefix& prefix) {
  return prefix.documents.empty() ? DesktopDocumentsFolder() : prefix.documents;
}

}  // namespace win
