#include "app/replay/file_time_text.h"

#include <time.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeToUnixEpoch = 11644473600;

}  // namespace

std::string FileTimeToLocalText(int64_t file_time) {
  if (file_time < 0) return kUnknownTimeText;
  const time_t seconds =
      static_cast<time_t>(file_time / kFileTimeUnitsPerSecond - kFileTimeToUnixEpoch);
  tzset();
  tm local;
  if (!localtime_r(&seconds, &local)) return kUnknownTimeText;
  const long year = local.tm_year + 1900L;
  if (year < 1601) return kUnknownTimeText;
  char text[64];
  std::snprintf(text, sizeof(text), "%04ld-%02d-%02d %02d:%02d:%02d", year, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

int64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
  // Times a FILETIME cannot hold (a file's time may be set to anything) come
  // out as -1, which has no calendar form either.
  constexpr int64_t kLastSecond = INT64_MAX / kFileTimeUnitsPerSecond - kFileTimeToUnixEpoch - 1;
  if (seconds < -kFileTimeToUnixEpoch || seconds > kLastSecond) return -1;
  return (seconds + kFileTimeToUnixEpoch) * kFileTimeUnitsPerSecond +
         nanoseconds % 1000000000 / 100;
}
