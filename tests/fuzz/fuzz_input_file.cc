#include "tests/fuzz/fuzz_input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/delete_directory.h"

namespace {

std::string MakeWorkFolder() {
  const char* root = std::getenv("TMPDIR");
  std::string pattern = std::string(root && *root ? root : "/tmp") + "/fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

void RemoveWorkFolder() {
  DeleteDirectoryRecursive(FuzzWorkFolder());
  rmdir(FuzzWorkFolder().c_str());
}

}  // namespace

const std::string& FuzzWorkFolder() {
  // Never destroyed: a static string would be gone before the exit handler
  // that removes the folder runs.
  static const std::string* folder = [] {
    auto* made = new std::string(MakeWorkFolder());
    std::atexit(RemoveWorkFolder);
    return made;
  }();
  return *folder;
}

std::string WriteFuzzInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = FuzzWorkFolder() + "/" + name;
  // A new file each time: replacing the data of the last one makes ext4
  // flush it at close, which slows a fuzzer down a hundredfold.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t written = write(fd, data + done, size - done);
    if (written <= 0) {
      std::perror(path.c_str());
      std::abort();
    }
    done += static_cast<size_t>(written);
  }
  close(fd);
  return path;
}
