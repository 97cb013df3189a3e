#include "foundation/zelvo/memorymapfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "foundation/directory_tree.h"
#include "platform/win/last_error.h"

namespace zelvo {
namespace {

constexpr uint64_t kMaxFileOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());

// Block size of ReadWholeFile.
constexpr uint32_t kWholeFileBlock = 65536;

// Reads exactly `count` bytes at `offset`, retrying interrupted and partial
// reads; false when the file ends early or a read fails.
bool ReadFully(int fd, uint64_t offset, uint8_t* out, size_t count) {
  while (count > 0) {
    const ssize_t got = pread(fd, out, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool WriteFully(int fd, uint64_t offset, const uint8_t* in, size_t count) {
  while (count > 0) {
    const ssize_t put = pwrite(fd, in, count, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    offset += static_cast<uint64_t>(put);
    count -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace

memorymapfile::memorymapfile() = default;

memorymapfile::~memorymapfile() { close(); }

bool memorymapfile::create(const std::string& path) {
  const uint32_t parent = CreateParentDirectory(path);
  if (parent != win::ERROR_SUCCESS && parent != win::ERROR_FILE_EXISTS &&
      parent != win::ERROR_ALREADY_EXISTS) {
    return false;
  }
  return OpenCommon(path, /*create=*/true);
}

bool memorymapfile::open(const std::string& path) { return OpenCommon(path, /*create=*/false); }

bool memorymapfile::OpenCommon(const std::string& path, bool create) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file
  // is emptied only after it is known to be a regular file, so that a
  // refused path is left exactly as it was.
  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= create ? (O_RDWR | O_CREAT) : O_RDONLY;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    win::SetLastErrorFromErrno();
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    win::SetLastError(win::ERROR_ACCESS_DENIED);
    ::close(fd);
    return false;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
      (create && ftruncate(fd, 0) != 0)) {
    win::SetLastErrorFromErrno();
    ::close(fd);
    return false;
  }
  // Opening an object that is already open would otherwise leak its file.
  close();
  fd_ = fd;
  size_ = create ? 0 : static_cast<uint64_t>(info.st_size);
  read_only_ = !create;
  filename_ = path;
  return true;
}

uint32_t memorymapfile::read(uint64_t offset, void* buffer, uint32_t count) {
  if (!valid() || buffer == nullptr || count == 0 || offset >= size_) return 0;
  const uint64_t available = size_ - offset;
  const uint32_t wanted = available < count ? static_cast<uint32_t>(available) : count;
  // A file shortened since it was opened ends the read early: that is a
  // failure of the whole read, as a faulting view would be.
  if (!ReadFully(fd_, offset, static_cast<uint8_t*>(buffer), wanted)) return 0;
  return wanted;
}

uint32_t memorymapfile::append(const void* buffer, uint32_t count) {
  if (!valid() || read_only_ || buffer == nullptr || count == 0) return 0;
  if (size_ > kMaxFileOffset - count) return 0;
  const uint64_t old_end = size_;
  // Reserving the blocks first makes a full disk fail here, before any byte
  // is written, rather than part-way through the data.
  bool written = posix_fallocate(fd_, static_cast<off_t>(old_end), count) == 0 &&
                 WriteFully(fd_, old_end, static_cast<const uint8_t*>(buffer), count);
  if (!written) {
    // Leave the file as it was before the call: no zero-filled or half
    // written tail for the next append to land behind.
    if (ftruncate(fd_, static_cast<off_t>(old_end)) != 0) {
      win::SetLastErrorFromErrno();
    }
    return 0;
  }
  size_ = old_end + count;
  return count;
}

void memorymapfile::close() {
  if (!valid()) return;
  ::close(fd_);
  fd_ = -1;
}

bool memorymapfile::close_and_delete() {
  close();
  if (filename_.empty()) return false;
  if (unlink(filename_.c_str()) != 0) {
    win::SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool memorymapfile::set_length(uint64_t length) {
  if (!valid() || length > kMaxFileOffset) return false;
  if (ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    win::SetLastErrorFromErrno();
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  memorymapfile file;
  if (!file.open(path) || file.size() == 0) return false;
  const uint64_t size = file.size();
  if (size > content.max_size()) return false;
  content.resize(static_cast<size_t>(size));
  uint64_t offset = 0;
  while (offset < size) {
    const uint64_t left = size - offset;
    const uint32_t block = left < kWholeFileBlock ? static_cast<uint32_t>(left) : kWholeFileBlock;
    if (file.read(offset, &content[static_cast<size_t>(offset)], block) != block) {
      content.clear();
      return false;
    }
    offset += block;
  }
  return true;
}

}  // namespace zelvo
