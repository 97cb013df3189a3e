#include "platform/base/logging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"

namespace logging {
namespace {

const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR"};

// Lines from several threads, and the trimming of the file, one at a time.
std::mutex& LogLock() {
  static auto* lock = new std::mutex();
  return *lock;
}

// `line` (with its line end) cut to fit the limit, at the start of a character.
std::string Bounded(std::string line) {
  if (line.size() <= kLogLineLimit) return line;
  static const char kCut[] = "...\n";
  size_t keep = kLogLineLimit - (sizeof(kCut) - 1);
  while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
  line.resize(keep);
  return line + kCut;
}

bool WriteAllOf(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// Keeps the last part of a log grown past the limit: what is older goes.
void KeepLastPart(const std::string& path, int fd, off_t size) {
  const off_t start = size - static_cast<off_t>(kLogFileKept);
  std::string tail(kLogFileKept, '\0');
  size_t got = 0;
  while (got < tail.size()) {
    ssize_t n = pread(fd, &tail[got], tail.size() - got, start + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  tail.resize(got);
  const size_t first_line = tail.find('\n');
  tail.erase(0, first_line == std::string::npos ? tail.size() : first_line + 1);
  base::WriteFileAtomically(path, tail, base::kPrivateFileMode);
}

void AppendToLog(const std::string& line) {
  std::string path = GetLogFilePath();
  if (path.empty()) return;
  std::lock_guard<std::mutex> hold(LogLock());
  // O_APPEND makes each line one write at the end, even with several writers.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, base::kPrivateFileMode);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && (st.st_mode & 07777) != base::kPrivateFileMode) {
    fchmod(fd, base::kPrivateFileMode);
  }
  if (WriteAllOf(fd, Bounded(line)) && fstat(fd, &st) == 0 &&
      st.st_size > static_cast<off_t>(kLogFileLimit)) {
    KeepLastPart(path, fd, st.st_size);
  }
  close(fd);
}

}  // namespace

std::string GetLogFilePath() {
  std::string folder = base::GetExecutableDirectory();
  if (folder.empty()) return std::string();
  return base::JoinPath(folder, "debug.log");
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity) {
  const char* base_name = std::strrchr(file, '/');
  base_name = base_name ? base_name + 1 : file;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d%02d/%02d%02d%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  stream_ << '[' << stamp << ':' << kSeverityNames[severity] << ':' << base_name << '(' << line
          << ")] ";
}

LogMessage::~LogMessage() {
  stream_ << '\n';
  AppendToLog(stream_.str());
}

}  // namespace logging
