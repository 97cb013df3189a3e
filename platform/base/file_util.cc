#include "platform/base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace base {

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string MakeAbsolutePath(const std::string& path) {
  if (IsAbsolutePath(path)) return path;
  char* current = getcwd(nullptr, 0);
  if (!current) return std::string();
  std::string absolute = JoinPath(current, path);
  std::free(current);
  return absolute;
}

std::string RemoveLastComponent(const std::string& path) {
  std::string::size_type slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return path.size() > 1 ? std::string("/") : std::string();
  return path.substr(0, slash);
}

std::string EnsureTrailingSeparator(const std::string& path) {
  if (!path.empty() && path.back() == '/') return path;
  return path + '/';
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string::size_type start = name.find_first_not_of('/');
  std::string rest = start == std::string::npos ? std::string() : name.substr(start);
  return EnsureTrailingSeparator(folder) + rest;
}

std::string BaseName(const std::string& path) {
  std::string::size_type end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? std::string() : std::string("/");
  std::string::size_type slash = path.find_last_of('/', end);
  return path.substr(slash == std::string::npos ? 0 : slash + 1,
                     slash == std::string::npos ? end + 1 : end - slash);
}

bool StaysBelowItsFolder(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  if (!path.empty() && path[0] == '/') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

mode_t ProcessUmask() {
  // umask() can only be read by setting it, which for that moment changes the
  // mode of files every other thread creates; the kernel shows it here instead.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 6, "Umask:") != 0) continue;
    char* end = nullptr;
    unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
    if (end != line.c_str() + 6 && mask <= 0777) return static_cast<mode_t>(mask);
  }
  return 022;  // No /proc: the usual default, which at least never shares write access.
}

namespace {

constexpr char kTemporaryInfix[] = ".tmp-";
constexpr size_t kTemporarySuffixLength = 6;
constexpr char kTemporaryAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsTemporaryNameFor(const std::string& base_name, const char* name) {
  const std::string prefix = base_name + kTemporaryInfix;
  if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) return false;
  const char* suffix = name + prefix.size();
  if (std::strlen(suffix) != kTemporarySuffixLength) return false;
  for (const char* c = suffix; *c; ++c) {
    if (!std::strchr(kTemporaryAlphabet, *c)) return false;
  }
  return true;
}

void RemoveAbandonedTemporariesOf(const std::string& folder, const std::string& base_name) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  RemoveAbandonedTemporaries(dir, [&base_name](const std::string& name) {
    return IsTemporaryNameFor(base_name, name.c_str());
  });
  close(dir);
}

// Like mkostemp, but with the mode asked for (which the kernel narrows by the
// umask and the folder's default ACL), and locked.
int CreateLockedTemporary(const std::string& path, mode_t mode, std::string* temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kTemporarySuffixLength];
    if (getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) {
      return -1;
    }
    *temp = path + kTemporaryInfix;
    for (unsigned char r : random) temp->push_back(kTemporaryAlphabet[r % 62]);
    int fd = open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    struct stat st;
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    // Another save took it for abandoned between its creation and the lock.
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Makes the folder's new entry (the rename) durable; without it a power loss
// can leave the old name pointing nowhere useful.
bool SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a folder; their renames are as durable as they get.
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& contents, mode_t mode) {
  std::string folder = RemoveLastComponent(path);
  if (folder.empty()) folder = IsAbsolutePath(path) ? "/" : ".";
  RemoveAbandonedTemporariesOf(folder, BaseName(path));

  std::string temp;
  int fd = CreateLockedTemporary(path, mode, &temp);
  if (fd < 0) return false;
  // The lock is held until the temporary has its final name, so that no other
  // save removes it as abandoned in between.
  bool ok = WriteAll(fd, contents.data(), contents.size()) && fsync(fd) == 0 &&
            rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  close(fd);
  return ok && SyncFolder(folder);
}

// Age would be a guess (a large file on a slow disk can take long); the lock
// is not.
void RemoveAbandonedTemporaries(int dir,
                                const std::function<bool(const std::string& name)>& is_temporary) {
  const int listed = fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return;
  DIR* listing = fdopendir(listed);
  if (listing) {
    while (struct dirent* entry = readdir(listing)) {
      if (!is_temporary(entry->d_name)) continue;
      int fd = openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat held, named;
      if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
          fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
          named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
        unlinkat(dir, entry->d_name, 0);
      }
      close(fd);
    }
    closedir(listing);
  } else {
    close(listed);
  }
}

int OpenHeldTemporary(int folder, const std::string& name, mode_t mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Not truncated before the lock is had: it could be another writer's.
    int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    mode);
    if (fd < 0) return -1;
    struct stat st;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &st) != 0) {
      const int error = errno == EWOULDBLOCK ? EBUSY : errno;
      close(fd);
      errno = error;
      return -1;
    }
    if (st.st_nlink == 0) {
      // Removed as abandoned between the open and the lock: made anew.
      close(fd);
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      errno = EINVAL;
      return -1;
    }
    if (ftruncate(fd, 0) != 0 || ((st.st_mode & 07777) != mode && fchmod(fd, mode) != 0)) {
      const int error = errno;
      close(fd);
      errno = error;
      return -1;
    }
    return fd;
  }
  errno = EBUSY;
  return -1;
}

int OpenPrivateFolderBelow(int base, const std::vector<std::string>& names) {
  int folder = fcntl(base, F_DUPFD_CLOEXEC, 0);
  for (const std::string& name : names) {
    if (folder < 0) return -1;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = openat(folder, name.c_str(), flags);
    if (next < 0 && errno == ENOENT && mkdirat(folder, name.c_str(), 0700) == 0) {
      next = openat(folder, name.c_str(), flags);
      // The creation mask could have taken the owner's own rights.
      if (next >= 0) fchmod(next, 0700);
    } else if (next < 0 && errno == EEXIST) {
      // Made by another between the two steps.
      next = openat(folder, name.c_str(), flags);
    }
    int error = errno;
    struct stat st;
    if (next < 0 && (error == ELOOP || error == ENOTDIR) &&
        fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
    }
    close(folder);
    folder = next;
    errno = error;
  }
  return folder;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace base
