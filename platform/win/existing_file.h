// Reading a whole file that may not be there, telling "absent" apart from
// "there but unreadable", so that a caller never takes a file it could not
// read for an empty one and writes over it.
#pragma once

#include <string>

namespace win {

// True with the file's bytes in *text, or with an empty *text and *exists
// false when nothing is at the path. False, with the thread's last error
// set, when something is there that cannot be read as a file (no right to
// read it, a folder, a read error).
bool ReadExistingFile(const std::string& path, std::string* text, bool* exists);

}  // namespace win
