// Reading back a member copy from the work folder, whole and bounded.
#pragma once

#include <cstddef>
#include <string>

enum class MemberCopyRead {
  kRead,
  kCannotOpen,
  kTooLarge,
  kReadFailed,
};

// An open member copy; the file is closed when the object goes away.
class MemberCopyFile {
 public:
  MemberCopyFile() = default;
  ~MemberCopyFile();
  MemberCopyFile(const MemberCopyFile&) = delete;
  MemberCopyFile& operator=(const MemberCopyFile&) = delete;

  // Opens the regular file at `path` for reading, not through a link.
  bool Open(const std::string& path);
  // Reads the whole file into `contents`; a file of more than `max_size`
  // bytes is not read.
  MemberCopyRead ReadAll(size_t max_size, std::string* contents);

 private:
  int fd_ = -1;
};

// Open and ReadAll in one.
MemberCopyRead ReadMemberCopy(const std::string& path, size_t max_size, std::string* contents);
