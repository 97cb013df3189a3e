/*
 * Lists processes by scanning /proc for entries whose names are decimal process ids. For each one,
 * the name is the last path component of argv[0], read from the first block of its cmdline. When
 * that is empty, the base name of the exe link's target is used instead. Entries with neither are
 * skipped, and a process that ends during the scan simply fails these reads.
 */
#include "platform/win/process_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace win {
namespace {

std::string LastComponent(const std::string& path) {
  // Both separators count, so the Windows paths Wine puts in argv[0] split too; a path ending in a
  // separator gives an empty name.
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// argv[0] is all that is needed, so the first block is enough.
std::string ReadCommandLineStart(const std::string& folder) {
  int fd = open((folder + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buffer[4096];
  ssize_t n;
  do {
    // A single read, so an argv[0] longer than the buffer comes back cut.
    n = read(fd, buffer, sizeof(buffer));
  } while (n < 0 && errno == EINTR);
  close(fd);
  // An unreadable or empty cmdline gives an empty string, which sends the caller on to the exe
  // link.
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ReadExecutableName(const std::string& folder) {
  char target[4096];
  ssize_t n = readlink((folder + "/exe").c_str(), target, sizeof(target));
  // readlink neither ends the text with a null nor reports truncation, so a result filling the
  // whole buffer is treated as unusable.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof(target)) return std::string();
  std::string path(target, static_cast<size_t>(n));
  // The kernel adds this marker to the link's target once the executable has been removed, and it
  // is cut so that the plain name remains.
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.resize(path.size() - deleted.size());
  }
  return LastComponent(path);
}

bool ParsePid(const char* name, uint32_t* pid) {
  // Rejects '0', signs and blanks, which strtoul would otherwise accept, so "." and "self" fail
  // here and only names like "1234" count.
  if (*name < '1' || *name > '9') return false;
  char* end = nullptr;
  unsigned long value = std::strtoul(name, &end, 10);
  if (*end != '\0' || value > 0xFFFFFFFFul) return false;
  *pid = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

std::string ExeFileFromCommandLine(const std::string& cmdline) {
  // cmdline separates the arguments with NUL bytes; with no NUL, find returns npos and the whole
  // string is argv[0].
  std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  return LastComponent(argv0);
}

bool SnapshotProcesses(std::vector<ProcessEntry>* entries) {
  entries->clear();
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  while (dirent* item = readdir(proc)) {
    ProcessEntry entry;
    if (!ParsePid(item->d_name, &entry.pid)) continue;
    std::string folder = std::string("/proc/") + item->d_name;
    entry.exe_file = ExeFileFromCommandLine(ReadCommandLineStart(folder));
    if (entry.exe_file.empty()) entry.exe_file = ReadExecutableName(folder);
    if (!entry.exe_file.empty()) entries->push_back(entry);
  }
  closedir(proc);
  return true;
}

}  // namespace win
