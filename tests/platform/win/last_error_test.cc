/*
 * Checks a table of errno values mapped to Windows error codes, and that the last error is kept
 * per thread: a new thread reads zero, and what it sets leaves the main thread's value alone.
 */
#include "platform/win/last_error.h"

#include <cerrno>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(LastErrorTest, MapsErrnoToWindowsCodes) {
  const struct {
    int error_number;
    win::DWORD code;
  } cases[] = {
      {0, 0},     {EEXIST, 183},       {ENOENT, 3},   {ENOTDIR, 3}, {EACCES, 5},
      {EPERM, 5}, {ENAMETOOLONG, 206}, {ENOSPC, 112}, {EROFS, 19},  {EXDEV, 31},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.code, win::ErrnoToWinError(c.error_number)) << c.error_number;
}

TEST(LastErrorTest, IsPerThread) {
  win::SetLastError(161);
  std::thread other([] {
    EXPECT_EQ(0u, win::GetLastError());
    errno = ENAMETOOLONG;
    EXPECT_EQ(206u, win::SetLastErrorFromErrno());
  });
  other.join();
  EXPECT_EQ(161u, win::GetLastError());
}

}  // namespace
