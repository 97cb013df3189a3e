// Times as the replay pages show them.
#pragma once

#include <cstdint>
#include <string>

// The text for a time that has no calendar form (the zeroed calendar time).
constexpr char kUnknownTimeText[] = "0000-00-00 00:00:00";

// A FILETIME (100 ns units since 1601-01-01 UTC) as local time in the form
// "YYYY-MM-DD hh:mm:ss", in the time zone the process has now (TZ is looked
// at again on every call). A negative value, or one whose local time falls
// before 1601, gives kUnknownTimeText.
std::string FileTimeToLocalText(int64_t file_time);

// The FILETIME of a POSIX time (seconds and nanoseconds since 1970 UTC); -1
// for a time before 1601 or beyond what a FILETIME holds.
int64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds);
