// The base library's log: LOG(INFO) << "text" appends one line to "debug.log"
// in the program folder. Logging is never initialised by the program, so
// this default destination is the only one.
#pragma once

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

}  // namespace logging

#define LOG(severity) ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()
