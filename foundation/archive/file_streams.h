// File streams handed to the archive library: the archive we read, the items
// we write, the files we pack and the archive we build.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "foundation/archive/com_object.h"
#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

// The failure code of the current errno.
HRESULT HresultFromErrno();

class InFileStream final : public ComObject<IInStream> {
 public:
  InFileStream() = default;

  // Opens a regular file for reading. Anything else (a folder, a pipe, a
  // device) is refused: the library would block on or misread it. On
  // failure the reason is left in errno.
  bool Open(const std::string& path);

  HRESULT QueryInterface(const GUID& iid, void** object) noexcept override;
  HRESULT Read(void* data, uint32_t size, uint32_t* processed) noexcept override;
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* new_position) noexcept override;

 private:
  ~InFileStream() override;

  int fd_ = -1;
  uint64_t position_ = 0;
};

class OutFileStream final : public ComObject<IOutStream> {
 public:
  // How Open treats a file already at the path.
  enum class Existing {
    kTruncate,  // open it (following links) and empty it
    kRefuse,    // fail; a symbolic link at the path is refused too
  };

  OutFileStream() = default;

  // Creates the file (mode 0666 less the umask). On failure the reason is
  // left in errno.
  bool Open(const std::string& path, Existing existing);

  // Sets the file's modification time, leaving its access time.
  bool SetModificationTime(const FILETIME& time);
  // The file's current permission bits, and a change of them.
  bool GetMode(mode_t* mode) const;
  bool SetMode(mode_t mode);
  // From now on no byte is written past `max_bytes` (0: no limit): a write
  // or a size that would go past it fails with E_ABORT and writes nothing,
  // and limit_reached() tells that it happened.
  void SetSizeLimit(uint64_t max_bytes) { max_bytes_ = max_bytes; }
  bool limit_reached() const { return limit_reached_; }

  // Closes the file; false (errno set) when the system reports a failure,
  // which for some file systems is the first sign of lost data.
  bool Close();

  HRESULT QueryInterface(const GUID& iid, void** object) noexcept override;
  HRESULT Write(const void* data, uint32_t size, uint32_t* processed) noexcept override;
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* new_position) noexcept override;
  HRESULT SetSize(uint64_t new_size) noexcept override;

 private:
  ~OutFileStream() override;

  // Whether a file `end` bytes long is within the limit; notes it when not.
  bool WithinLimit(uint64_t end);

  int fd_ = -1;
  uint64_t max_bytes_ = 0;
  bool limit_reached_ = false;
};

}  // namespace sevenzip
