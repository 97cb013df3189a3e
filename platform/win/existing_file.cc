/*
 * Reads a whole plain file without ever blocking: an absent path is success with *exists false,
 * anything else that cannot be read fails with the thread's last error set, and partial bytes
 * never reach the caller.
 */
#include "platform/win/existing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/win/last_error.h"

namespace win {

bool ReadExistingFile(const std::string& path, std::string* text, bool* exists, LinkAtPath links,
                      size_t max_bytes) {
  text->clear();
  *exists = false;
  // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever; the
  // type is only known once it is open.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                    (links == LinkAtPath::kUnreadable ? O_NOFOLLOW : 0);
  const int fd = open(path.c_str(), flags);
  if (fd < 0) {
    // Only ENOENT counts as absent; any other open error, such as a refused link, fails.
    if (errno == ENOENT) return true;
    SetLastErrorFromErrno();
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  char buffer[65536];
  while (text->size() < max_bytes) {
    // Each read asks for at most what is left below max_bytes, so the text never grows past it.
    const ssize_t n = read(fd, buffer, std::min(sizeof(buffer), max_bytes - text->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno();
      close(fd);
      text->clear();
      return false;
    }
    if (n == 0) break;
    text->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  *exists = true;
  return true;
}

}  // namespace win
