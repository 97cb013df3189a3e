#include "platform/base/path_service.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/base/file_util.h"

namespace base {
namespace {

std::mutex g_override_lock;
std::string& Override() {
  static std::string folder;
  return folder;
}

std::string ReadExecutablePath() {
  // The link's target may be longer than any fixed buffer: grow until it fits.
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string GetExecutableDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_override_lock);
    if (!Override().empty()) return Override();
  }
  std::string exe = ReadExecutablePath();
  if (exe.empty()) return exe;
  return RemoveLastComponent(exe);
}

std::string GetHomeFolder() {
  std::string home;
  const char* variable = std::getenv("HOME");
  if (variable && variable[0] == '/') {
    home = variable;
  } else if (const passwd* entry = getpwuid(getuid())) {
    if (entry->pw_dir && entry->pw_dir[0] == '/') home = entry->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::string GetUserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return config;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return JoinPath(home, ".config");
  return std::string();
}

void SetExecutableDirectoryForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_override_lock);
  Override() = folder;
}

}  // namespace base
