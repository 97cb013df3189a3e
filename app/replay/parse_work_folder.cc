#include "app/replay/parse_work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "app/replay/replay_worker_protocol.h"
#include "platform/base/file_util.h"

namespace {

struct Held {
  std::string path;
  int fd;  // the open folder, holding its lock
  bool removed;
};

struct Registry {
  std::mutex lock;
  std::map<uint64_t, Held> held;
  uint64_t last_id = 0;
  bool closed = false;
};

// Never destroyed: a parse on another thread may end while the process exits.
Registry& Shared() {
  static Registry* registry = new Registry;
  return *registry;
}

bool IsMemberName(const char* name) {
  for (const char* member : kReplayMemberNames) {
    if (strcmp(member, name) == 0) return true;
  }
  return false;
}

// Removes what the worker may have written in the open folder `fd`, then
// the folder at `path`. A worker still at work (one being stopped) may make
// its next member meanwhile: a few rounds outlast it.
void RemoveMembersAndFolder(int fd, const std::string& path) {
  for (int round = 0; round < 3; ++round) {
    for (const char* name : kReplayMemberNames) unlinkat(fd, name, 0);
    if (rmdir(path.c_str()) == 0 || errno != ENOTEMPTY) return;
  }
}

// The name ParseWorkFolder gives, or the one the parse renames it to:
// "<stem>_" and six letters or digits, or 32 hexadecimal digits.
bool IsParseWorkFolderName(const std::string& name) {
  const size_t cut = name.rfind('_');
  if (cut == std::string::npos || cut == 0) return false;
  const std::string tail = name.substr(cut + 1);
  bool alphanumeric = tail.size() == 6;
  bool hexadecimal = tail.size() == 32;
  for (char c : tail) {
    const bool digit = c >= '0' && c <= '9';
    const bool lower = c >= 'a' && c <= 'z';
    alphanumeric = alphanumeric && (digit || lower || (c >= 'A' && c <= 'Z'));
    hexadecimal = hexadecimal && (digit || (c >= 'a' && c <= 'f'));
  }
  return alphanumeric || hexadecimal;
}

// Whether the open folder holds nothing but regular files named as the
// members are.
bool HoldsOnlyMembers(int fd) {
  const int listed = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return false;
  DIR* listing = fdopendir(listed);
  if (!listing) {
    close(listed);
    return false;
  }
  bool only = true;
  while (const dirent* entry = readdir(listing)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    struct stat st;
    if (!IsMemberName(name) || fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      only = false;
      break;
    }
  }
  closedir(listing);
  return only;
}

// Removes the folder `name` of the open folder `temp` when it is a work
// folder a parse no longer running left there.
void RemoveWhenLeft(int temp, const std::string& name) {
  const int fd = openat(temp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, named;
  // The lock is taken only when no parse holds the folder; one that does
  // cannot make its copies in it meanwhile.
  if (fstat(fd, &held) == 0 && held.st_uid == geteuid() && (held.st_mode & 077) == 0 &&
      flock(fd, LOCK_EX | LOCK_NB) == 0 && HoldsOnlyMembers(fd) &&
      fstatat(temp, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
    for (const char* member : kReplayMemberNames) unlinkat(fd, member, 0);
    unlinkat(temp, name.c_str(), AT_REMOVEDIR);
  }
  close(fd);
}

}  // namespace

ParseWorkFolder::ParseWorkFolder(const std::string& temp, const std::string& stem) {
  Registry& registry = Shared();
  for (int attempt = 0; attempt < 100; ++attempt) {
    {
      std::lock_guard<std::mutex> hold(registry.lock);
      if (registry.closed) return;
    }
    std::string path = base::JoinPath(temp, stem + "_XXXXXX");
    if (!mkdtemp(&path[0])) return;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      rmdir(path.c_str());
      continue;
    }
    struct stat st;
    if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0) {
      rmdir(path.c_str());
      close(fd);
      continue;
    }
    // A start's clean-up took the folder, still empty, for one left behind
    // between its making and the lock.
    if (st.st_nlink == 0) {
      close(fd);
      continue;
    }
    std::lock_guard<std::mutex> hold(registry.lock);
    if (registry.closed) {
      RemoveMembersAndFolder(fd, path);
      close(fd);
      return;
    }
    id_ = ++registry.last_id;
    registry.held[id_] = Held{path, fd, false};
    return;
  }
}

ParseWorkFolder::~ParseWorkFolder() {
  if (!made()) return;
  Registry& registry = Shared();
  std::lock_guard<std::mutex> hold(registry.lock);
  const auto it = registry.held.find(id_);
  if (it == registry.held.end()) return;
  if (!it->second.removed) RemoveMembersAndFolder(it->second.fd, it->second.path);
  close(it->second.fd);
  registry.held.erase(it);
}

std::string ParseWorkFolder::folder() const {
  Registry& registry = Shared();
  std::lock_guard<std::mutex> hold(registry.lock);
  const auto it = registry.held.find(id_);
  return it == registry.held.end() ? std::string() : it->second.path;
}

void ParseWorkFolder::RenameTo(const std::string& path) {
  Registry& registry = Shared();
  std::lock_guard<std::mutex> hold(registry.lock);
  const auto it = registry.held.find(id_);
  if (it == registry.held.end() || it->second.removed) return;
  if (rename(it->second.path.c_str(), path.c_str()) == 0) it->second.path = path;
}

void RemoveParseWorkFoldersInUse() {
  Registry& registry = Shared();
  std::lock_guard<std::mutex> hold(registry.lock);
  registry.closed = true;
  for (auto& [id, held] : registry.held) {
    if (held.removed) continue;
    RemoveMembersAndFolder(held.fd, held.path);
    held.removed = true;
  }
}

bool ParseWorkFoldersClosed() {
  Registry& registry = Shared();
  std::lock_guard<std::mutex> hold(registry.lock);
  return registry.closed;
}

void RemoveLeftParseWorkFolders(const std::string& temp) {
  if (temp.empty()) return;
  const int dir = open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // The names are gathered first: the listing is not changed under it.
  std::vector<std::string> names;
  const int listed = fcntl(dir, F_DUPFD_CLOEXEC, 0);
  DIR* listing = listed < 0 ? nullptr : fdopendir(listed);
  if (listing) {
    while (const dirent* entry = readdir(listing)) {
      if ((entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN) &&
          IsParseWorkFolderName(entry->d_name)) {
        names.emplace_back(entry->d_name);
      }
    }
    closedir(listing);
  } else if (listed >= 0) {
    close(listed);
  }
  for (const std::string& name : names) RemoveWhenLeft(dir, name);
  close(dir);
}
