/*
 * Keeps a per-thread Windows last error and maps errno values onto Windows codes, so each thread
 * reads back only the errors it set itself.
 */
#include "platform/win/last_error.h"

#include <cerrno>

namespace win {
namespace {
// thread_local, so one thread's failure never overwrites the code another thread is about to read.
thread_local DWORD g_last_error = ERROR_SUCCESS;
}  // namespace

DWORD ErrnoToWinError(int error_number) {
  switch (error_number) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      // Both a missing entry and a path component that is not a folder map to path-not-found,
      // never file-not-found.
      return ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY:
      return ERROR_BUSY;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EISDIR:
      return ERROR_DIRECTORY;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    case EOPNOTSUPP:
      return ERROR_NOT_SUPPORTED;
    default:
      return ERROR_GEN_FAILURE;
  }
}

DWORD GetLastError() { return g_last_error; }

void SetLastError(DWORD code) { g_last_error = code; }

// Reads errno on entry, so it must be called before anything else that could change errno.
DWORD SetLastErrorFromErrno() {
  DWORD code = ErrnoToWinError(errno);
  g_last_error = code;
  return code;
}

}  // namespace win
