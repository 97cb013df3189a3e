// The base library's log: LOG(INFO) << "text" appends one line to "debug.log"
// in the program folder. Logging is never initialised by the program, so
// this default destination is the only one.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

namespace logging {

enum LogSeverity { LOG_INFO = 0, LOG_WARNING = 1, LOG_ERROR = 2 };

// One log line under construction; written out when it is destroyed.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  std::ostringstream stream_;
};

// Full path of the log file: "debug.log" in the program folder.
std::string GetLogFilePath();

// The log is the user's alone (mode 0600, given again to an older file at
// the next line) and stays bounded, whatever writes to it (pages can make
// lines of their own appear): a line is cut at kLogLineLimit bytes, and a
// file grown past kLogFileLimit keeps only its last kLogFileKept bytes,
// from the first whole line on.
constexpr size_t kLogLineLimit = 16 * 1024;
constexpr size_t kLogFileLimit = 4 * 1024 * 1024;
constexpr size_t kLogFileKept = 2 * 1024 * 1024;

}  // namespace logging

#define LOG(severity) ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()
