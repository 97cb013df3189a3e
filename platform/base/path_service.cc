/*
 * Works out where the program and the user's folders are, using /proc/self/exe, the environment
 * and the password database. GetExecutableDirectory checks a test override first, guarded by
 * g_override_lock, which SetExecutableDirectoryForTesting also takes. The home-folder and
 * user-name lookups fall back to OwnPasswordEntryField.
 */
#include "platform/base/path_service.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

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
    // readlink writes no terminating zero and truncates silently. A result that fills the whole
    // buffer may have been cut, so the buffer doubles (256, 512, ...) and the link is read again.
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// A field of this user's password entry; empty without one. Reentrant, as
// callers run on any thread.
std::string OwnPasswordEntryField(char* passwd::*field) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  // Any failure gives an empty string: an error (a buffer too small for the entry included), no
  // entry, or a null field.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !(found->*field)) {
    return std::string();
  }
  return found->*field;
}

}  // namespace

std::string GetExecutableDirectory() {
  {
    std::lock_guard<std::mutex> lock(g_override_lock);
    // The copy returned is made while the lock is held, so a concurrent reset cannot change it.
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
  } else {
    home = OwnPasswordEntryField(&passwd::pw_dir);
    // A relative home from the password database is refused, just as a relative $HOME is.
    if (home.empty() || home[0] != '/') return std::string();
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home;
}

std::string GetUserName() {
  const char* variable = std::getenv("USER");
  // An empty $USER counts as unset.
  if (variable && *variable) return variable;
  return OwnPasswordEntryField(&passwd::pw_name);
}

std::string GetUserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Unlike GetHomeFolder, there is no password-database fallback, and trailing slashes are not
  // removed.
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
