/*
 * Checks that an empty override makes GetExecutableDirectory fall back to the folder of the
 * running binary, read through /proc/self/exe, and that any other override is returned exactly as
 * given.
 */
#include "platform/base/path_service.h"

#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

namespace {

TEST(PathServiceTest, OverrideAndRealFolder) {
  const std::string saved = base::GetExecutableDirectory();
  base::SetExecutableDirectoryForTesting(std::string());
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string real(exe, static_cast<size_t>(n));
  EXPECT_EQ(real.substr(0, real.rfind('/')), base::GetExecutableDirectory());

  base::SetExecutableDirectoryForTesting("/some/where");
  EXPECT_EQ("/some/where", base::GetExecutableDirectory());
  base::SetExecutableDirectoryForTesting(saved);
}

}  // namespace
