#include "platform/win/own_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/base/file_util.h"
#include "platform/win/existing_file.h"
#include "platform/win/last_error.h"

namespace win {

bool ReadOwnFile(const std::string& path, std::string* text, bool* exists) {
  // One byte past the bound tells a file at the bound from a larger one
  // without reading the rest of it.
  if (!ReadExistingFile(path, text, exists, LinkAtPath::kUnreadable, kOwnFileMaxBytes + 1)) {
    return false;
  }
  if (text->size() <= kOwnFileMaxBytes) return true;
  text->clear();
  *exists = false;
  SetLastError(ERROR_FILE_TOO_LARGE);
  return false;
}

bool ReplaceOwnFile(const std::string& path, const std::string& text) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  } else if (errno != ENOENT) {
    SetLastErrorFromErrno();
    return false;
  }
  errno = 0;
  if (!base::WriteFileAtomically(path, text, base::kPrivateFileMode)) {
    SetLastError(errno != 0 ? ErrnoToWinError(errno) : ERROR_ACCESS_DENIED);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace win
