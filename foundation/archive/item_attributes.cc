/*
 * Converts between FILETIME ticks and timespec, and between Windows attribute words and POSIX
 * modes, for extraction and packing.
 */
#include "foundation/archive/item_attributes.h"

namespace sevenzip {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifferenceSeconds = 11644473600;

}  // namespace

struct timespec TimespecFromFiletime(const FILETIME& time) {
  // Example: 116444736000000000 ticks give 11644473600 seconds, which is tv_sec 0 after the epoch
  // shift; the remainder in 100 ns ticks times 100 gives nanoseconds.
  const uint64_t ticks = (static_cast<uint64_t>(time.high) << 32) | time.low;
  // Whole seconds since 1601 fit an int64 for every FILETIME.
  const int64_t seconds = static_cast<int64_t>(ticks / kTicksPerSecond);
  const int64_t remainder = static_cast<int64_t>(ticks % kTicksPerSecond);
  struct timespec result;
  result.tv_sec = static_cast<time_t>(seconds - kEpochDifferenceSeconds);
  result.tv_nsec = static_cast<long>(remainder * 100);
  return result;
}

FILETIME FiletimeFromTimespec(const struct timespec& time) {
  const int64_t seconds = static_cast<int64_t>(time.tv_sec) + kEpochDifferenceSeconds;
  uint64_t ticks = 0;
  // A time before 1601 gives 0 ticks, since FILETIME cannot go below its start.
  if (seconds >= 0) {
    ticks = static_cast<uint64_t>(seconds) * kTicksPerSecond +
            static_cast<uint64_t>(time.tv_nsec) / 100;
  }
  return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}

std::optional<mode_t> ModeFromAttributes(uint32_t attributes, bool is_folder, mode_t current,
                                         mode_t umask) {
  if (attributes & kAttributeUnixExtension) {
    // The high 16 bits hold the mode, and 0777 drops the type, set-id and sticky bits. Example:
    // 0x81ED (0100755) with umask 022 gives 0755.
    mode_t mode = static_cast<mode_t>(attributes >> 16) & 0777 & ~umask;
    if (is_folder) mode |= 0700;
    return mode;
  }
  // Example: a read-only file created 0644 becomes 0444.
  if (!is_folder && (attributes & kAttributeReadOnly)) return (current & 0777) & ~mode_t{0222};
  return std::nullopt;
}

const char* UnwritableFileType(mode_t posix_mode) {
  switch (posix_mode & S_IFMT) {
    case S_IFLNK:
      return "symbolic link";
    case S_IFIFO:
      return "named pipe";
    case S_IFCHR:
      return "character device";
    case S_IFBLK:
      return "block device";
    case S_IFSOCK:
      return "socket";
    default:
      return nullptr;  // a file, a folder, or no type at all
  }
}

uint32_t AttributesFromStat(const struct stat& st) {
  uint32_t attributes = S_ISDIR(st.st_mode) ? kAttributeDirectory : kAttributeArchive;
  if (!(st.st_mode & S_IWUSR)) attributes |= kAttributeReadOnly;
  attributes |= kAttributeUnixExtension;
  // Example: a regular 0644 file (0x81A4) gives 0x81A48020.
  attributes |= static_cast<uint32_t>(st.st_mode & 0xFFFF) << 16;
  return attributes;
}

}  // namespace sevenzip
