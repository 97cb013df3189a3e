/*
 * Reads a member copy whole through a descriptor that the object owns and closes when it goes
 * away. Open accepts only a regular file that is not reached through a final symbolic link, and
 * ReadAll reads it from offset 0 within the caller's limit.
 */
#include "app/replay/member_copy_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

MemberCopyFile::~MemberCopyFile() {
  if (fd_ >= 0) close(fd_);
}

bool MemberCopyFile::Open(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  // A directory or device that did open is closed again, leaving fd_ at -1.
  if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd_);
    fd_ = -1;
  }
  return fd_ >= 0;
}

MemberCopyRead MemberCopyFile::ReadAll(size_t max_size, std::string* contents) {
  contents->clear();
  if (fd_ < 0) return MemberCopyRead::kCannotOpen;
  struct stat st;
  if (fstat(fd_, &st) != 0) return MemberCopyRead::kReadFailed;
  if (static_cast<unsigned long long>(st.st_size) > max_size) return MemberCopyRead::kTooLarge;
  if (lseek(fd_, 0, SEEK_SET) != 0) return MemberCopyRead::kReadFailed;

  // Room for one byte beyond the limit, so that a file that grew since
  // fstat is caught as too large too.
  const size_t limit = max_size + 1;
  // With a 10-byte file and a limit of 100, the buffer is 11 bytes; the reads return 10 and then
  // 0, so the end of the file shows without the buffer growing.
  contents->resize(std::min<size_t>(static_cast<size_t>(st.st_size) + 1, limit));
  size_t total = 0;
  for (;;) {
    if (total == contents->size()) {
      if (total == limit) {
        contents->clear();
        return MemberCopyRead::kTooLarge;
      }
      // Doubling, capped at limit, follows a file that has grown past its fstat size.
      contents->resize(std::min(total * 2, limit));
    }
    const ssize_t n = read(fd_, &(*contents)[total], contents->size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      contents->clear();
      return MemberCopyRead::kReadFailed;
    }
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  contents->resize(total);
  return MemberCopyRead::kRead;
}

MemberCopyRead ReadMemberCopy(const std::string& path, size_t max_size, std::string* contents) {
  MemberCopyFile file;
  if (!file.Open(path)) {
    contents->clear();
    return MemberCopyRead::kCannotOpen;
  }
  return file.ReadAll(max_size, contents);
}
