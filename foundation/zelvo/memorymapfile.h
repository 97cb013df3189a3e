// Byte access to a file at 64-bit offsets: reads anywhere, appends at the end.
//
// The name is the in-house library's. On Linux the bytes move through
// pread/pwrite rather than mapped views: a mapping of a file that another
// process shortens raises SIGBUS, while a short pread is an ordinary failure
// (a read of 0 bytes), which is what callers expect of a faulting view.
#pragma once

#include <cstdint>
#include <string>

namespace zelvo {

class memorymapfile {
 public:
  memorymapfile();
  virtual ~memorymapfile();
  memorymapfile(const memorymapfile&) = delete;
  memorymapfile& operator=(const memorymapfile&) = delete;

  bool valid() const { return fd_ >= 0; }

  // Creates (or empties) a regular file, and the folders above it, open for
  // reading and writing.
  bool create(const std::string& path);
  // Opens an existing regular file for reading; folders, FIFOs, devices and
  // sockets are refused without blocking.
  bool open(const std::string& path);

  uint64_t size() const { return size_; }
  const std::string& filename() const { return filename_; }

  // Copies up to `count` bytes from `offset`; 0 at or past the end, for a
  // count of 0, or when the read fails (even part-way).
  uint32_t read(uint64_t offset, void* buffer, uint32_t count);
  // Writes `count` bytes at the recorded end; the whole count, or 0 with the
  // file left as it was (space is reserved first, so a full disk writes
  // nothing).
  uint32_t append(const void* buffer, uint32_t count);

  void close();
  // Closes, then deletes the file; true when it was deleted.
  bool close_and_delete();
  // Sets the file's length; the recorded size stays as it was.
  bool set_length(uint64_t length);

 private:
  bool OpenCommon(const std::string& path, bool create);

  int fd_ = -1;
  uint64_t size_ = 0;
  std::string filename_;
  bool read_only_ = false;
};

// The whole content of a non-empty regular file; false when it cannot be
// opened, is empty, or any read comes back short.
bool ReadWholeFile(const std::string& path, std::string& content);

}  // namespace zelvo
