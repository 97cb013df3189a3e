// A small memory file system mounted over a folder for the life of the
// object: a disk that fills up after a few kilobytes, or one that cannot be
// written at all, both of which hold for root too (who passes over every
// folder's rights). Mounting needs the rights of an administrator: where the
// test lacks them, mounted() is false and the test skips what needs it.
#pragma once

#include <sys/mount.h>

#include <string>

namespace testing_support {

class SmallFileSystem {
 public:
  enum Access { kWritable, kReadOnly };

  // `folder` must exist; it is left as it was once the object goes.
  SmallFileSystem(const std::string& folder, Access access, size_t bytes = 16384)
      : folder_(folder) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = mount("tamblin-test", folder.c_str(), "tmpfs",
                     MS_NOSUID | MS_NODEV | MS_NOEXEC | (access == kReadOnly ? MS_RDONLY : 0),
                     options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    // Detached, so that a descriptor still open on it cannot keep it there.
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }

 private:
  const std::string folder_;
  bool mounted_ = false;
};

}  // namespace testing_support
