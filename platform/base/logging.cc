#include "platform/base/logging.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"

namespace logging {
namespace {

const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR"};

void AppendToLog(const std::string& line) {
  std::string path = GetLogFilePath();
  if (path.empty()) return;
  // O_APPEND makes each line one write at the end, even with several writers.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return;
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data += n;
    left -= static_cast<size_t>(n);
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
