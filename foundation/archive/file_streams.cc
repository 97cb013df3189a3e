/*
 * Wraps file descriptors as the library's seekable input and output streams, and maps errno to its
 * failure codes. The input stream keeps its own position and reads with pread. The output stream
 * uses the descriptor's offset. Both compute seek targets through SeekTarget and return E_FAIL
 * until Open succeeds. An output limit makes writes and resizes past it fail with E_ABORT.
 */
#include "foundation/archive/file_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "foundation/archive/item_attributes.h"
#include "platform/win/last_error.h"

namespace sevenzip {

// A zero from the mapping would become S_OK through HresultFromWin32 and read as success, so it
// becomes E_FAIL.
HRESULT HresultFromErrno() {
  const uint32_t code = win::ErrnoToWinError(errno);
  return code == 0 ? E_FAIL : HresultFromWin32(code);
}

namespace {

// The position a seek leads to, or false when it would fall before the
// start or beyond what a 64-bit signed offset holds.
bool SeekTarget(uint64_t current, uint64_t end, int64_t offset, uint32_t origin, uint64_t* target,
                HRESULT* failure) {
  uint64_t base = 0;
  switch (origin) {
    case kSeekSet:
      base = 0;
      break;
    case kSeekCur:
      base = current;
      break;
    case kSeekEnd:
      base = end;
      break;
    default:
      *failure = E_INVALIDARG;
      return false;
  }
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // The size of a negative offset is taken as -(offset + 1) + 1 so that INT64_MIN does not
  // overflow when negated. Example: base 2 and offset -3 give 3 > 2, a seek before the start.
  if (offset < 0 && static_cast<uint64_t>(-(offset + 1)) + 1 > base) {
    *failure = kNegativeSeek;
    return false;
  }
  const uint64_t result = offset < 0 ? base - (static_cast<uint64_t>(-(offset + 1)) + 1)
                                     : base + static_cast<uint64_t>(offset);
  // A target above the int64 maximum is refused, as is a positive offset that wrapped past 2^64
  // (result below base); a target past the end of the file is allowed.
  if (result > kMax || (offset > 0 && result < base)) {
    *failure = E_INVALIDARG;
    return false;
  }
  *target = result;
  return true;
}

}  // namespace

// ---- InFileStream

InFileStream::~InFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool InFileStream::Open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  position_ = 0;
  // O_NONBLOCK keeps open from waiting on a named pipe with no writer, so the type check below can
  // refuse it.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st;
  int error = 0;
  if (fstat(fd_, &st) != 0)
    error = errno;
  else if (!S_ISREG(st.st_mode))
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  // The saved error is put back into errno after close, which may change it.
  if (error != 0) {
    ::close(fd_);
    fd_ = -1;
    errno = error;
    return false;
  }
  return true;
}

HRESULT InFileStream::QueryInterface(const GUID& iid, void** object) noexcept {
  if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream)
    return Hand(static_cast<IInStream*>(this), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT InFileStream::Read(void* data, uint32_t size, uint32_t* processed) noexcept {
  if (processed) *processed = 0;
  if (fd_ < 0) return E_FAIL;
  if (size == 0) return S_OK;
  for (;;) {
    // pread at position_ leaves the descriptor's offset unused; one call may return fewer bytes
    // than asked, and 0 at end of file with S_OK.
    const ssize_t n = pread(fd_, data, size, static_cast<off_t>(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      return HresultFromErrno();
    }
    position_ += static_cast<uint64_t>(n);
    if (processed) *processed = static_cast<uint32_t>(n);
    return S_OK;
  }
}

HRESULT InFileStream::Seek(int64_t offset, uint32_t origin, uint64_t* new_position) noexcept {
  if (fd_ < 0) return E_FAIL;
  uint64_t end = 0;
  if (origin == kSeekEnd) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return HresultFromErrno();
    end = static_cast<uint64_t>(st.st_size);
  }
  uint64_t target = 0;
  HRESULT failure = S_OK;
  if (!SeekTarget(position_, end, offset, origin, &target, &failure)) return failure;
  // Only the stored position moves; no system call is made.
  position_ = target;
  if (new_position) *new_position = position_;
  return S_OK;
}

// ---- OutFileStream

OutFileStream::~OutFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool OutFileStream::Open(const std::string& path, Existing existing) {
  if (fd_ >= 0) ::close(fd_);
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  // With O_CREAT, O_EXCL fails on any existing path, and O_NOFOLLOW refuses a symbolic link.
  flags |= existing == Existing::kTruncate ? O_TRUNC : (O_EXCL | O_NOFOLLOW);
  fd_ = ::open(path.c_str(), flags, 0666);
  return fd_ >= 0;
}

bool OutFileStream::SetModificationTime(const FILETIME& time) {
  if (fd_ < 0) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time; the second entry sets the modification time.
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = TimespecFromFiletime(time);
  return futimens(fd_, times) == 0;
}

bool OutFileStream::GetMode(mode_t* mode) const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0) return false;
  *mode = st.st_mode & 07777;
  return true;
}

bool OutFileStream::SetMode(mode_t mode) { return fd_ >= 0 && fchmod(fd_, mode) == 0; }

bool OutFileStream::Close() {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  // The descriptor is marked closed before the result is checked, so it is never closed twice.
  fd_ = -1;
  // Linux releases the descriptor even when close reports an error, and
  // EINTR does not mean the data is lost.
  return result == 0 || errno == EINTR;
}

HRESULT OutFileStream::QueryInterface(const GUID& iid, void** object) noexcept {
  if (iid == IID_IUnknown || iid == IID_ISequentialOutStream || iid == IID_IOutStream)
    return Hand(static_cast<IOutStream*>(this), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

bool OutFileStream::WithinLimit(uint64_t end) {
  // A file may end exactly at the limit. Example: with limit 100 and offset 90, a 10-byte write
  // ends at 100 and passes, and 11 bytes fail.
  if (max_bytes_ == 0 || end <= max_bytes_) return true;
  limit_reached_ = true;
  return false;
}

HRESULT OutFileStream::Write(const void* data, uint32_t size, uint32_t* processed) noexcept {
  if (processed) *processed = 0;
  if (fd_ < 0) return E_FAIL;
  if (max_bytes_ > 0) {
    // The check uses the descriptor's current offset, since a Seek may have moved it.
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return HresultFromErrno();
    if (!WithinLimit(static_cast<uint64_t>(at) + size)) return E_ABORT;
  }
  const char* bytes = static_cast<const char*>(data);
  uint32_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on until all are written or an error
  // other than EINTR occurs.
  while (done < size) {
    const ssize_t n = ::write(fd_, bytes + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (processed) *processed = done;
      return HresultFromErrno();
    }
    done += static_cast<uint32_t>(n);
  }
  if (processed) *processed = done;
  return S_OK;
}

HRESULT OutFileStream::Seek(int64_t offset, uint32_t origin, uint64_t* new_position) noexcept {
  if (fd_ < 0) return E_FAIL;
  // The position lives in the descriptor, so it is read from there.
  const off_t current = lseek(fd_, 0, SEEK_CUR);
  if (current < 0) return HresultFromErrno();
  uint64_t end = 0;
  if (origin == kSeekEnd) {
    struct stat st;
    if (fstat(fd_, &st) != 0) return HresultFromErrno();
    end = static_cast<uint64_t>(st.st_size);
  }
  uint64_t target = 0;
  HRESULT failure = S_OK;
  if (!SeekTarget(static_cast<uint64_t>(current), end, offset, origin, &target, &failure))
    return failure;
  if (lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) return HresultFromErrno();
  if (new_position) *new_position = target;
  return S_OK;
}

HRESULT OutFileStream::SetSize(uint64_t new_size) noexcept {
  if (fd_ < 0) return E_FAIL;
  if (new_size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return E_INVALIDARG;
  if (!WithinLimit(new_size)) return E_ABORT;
  if (ftruncate(fd_, static_cast<off_t>(new_size)) != 0) return HresultFromErrno();
  return S_OK;
}

}  // namespace sevenzip
