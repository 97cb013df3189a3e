// A disk that fills up after `bytes` bytes of any one file, for the life of
// the object: the process's file-size limit, which holds for root too (a
// read-only folder does not stop root, and mounting a small file system
// needs rights a test cannot count on). A write past it fails as a write
// to a full disk does; the signal it would also raise is ignored meanwhile.
// It holds for the whole process: keep it to code that runs on the test's
// own thread while it lasts.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace testing_support {

class FullDisk {
 public:
  explicit FullDisk(rlim_t bytes = 0) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &old_action_);
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    struct rlimit limit = old_limit_;
    limit.rlim_cur = bytes;
    EXPECT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

 private:
  struct rlimit old_limit_ = {};
  struct sigaction old_action_ = {};
};

}  // namespace testing_support
