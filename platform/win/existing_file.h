// Reading a whole file that may not be there, telling "absent" apart from
// "there but unreadable", so that a caller never takes a file it could not
// read for an empty one and writes over it.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace win {

// What a link at the path itself is taken for.
enum class LinkAtPath {
  kFollow,  // the file it names is read
  // Unreadable: for a file the caller replaces whole when it saves, which
  // would put a plain file where the user's link was.
  kUnreadable,
};

// True with the file's bytes in *text, or with an empty *text and *exists
// false when nothing is at the path. False, with the thread's last error
// set, when something is there that cannot be read as a file (no right to
// read it, a folder, a FIFO or device, a link where links are refused, a
// read error). Never waits on what is at the path: a FIFO with no writer
// is refused like any other thing that is not a plain file. Reads no more
// than the first `max_bytes` bytes.
bool ReadExistingFile(const std::string& path, std::string* text, bool* exists,
                      LinkAtPath links = LinkAtPath::kFollow,
                      size_t max_bytes = std::numeric_limits<size_t>::max());

}  // namespace win
