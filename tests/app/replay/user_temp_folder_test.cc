#include "app/replay/user_temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/user_runtime_path.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedEnvVar;
using testing_support::SmallFileSystem;
using testing_support::TempDir;

// $TMPDIR serves as it is only where files can be made in it; otherwise the
// user's private folder takes its place, as it does without $TMPDIR. (The
// private folder is the one under /tmp, which the client makes there too.)
TEST(UserTempFolderTest, TmpdirServesOnlyWhereFilesCanBeMadeInIt) {
  TempDir temp;
  TempDir config;
  ScopedEnvVar config_var("XDG_CONFIG_HOME", config.path());
  testing_support::WriteFile(temp.Child("a file"), "x");
  ASSERT_EQ(0, mkdir(temp.Child("read-only").c_str(), 0700));
  SmallFileSystem read_only(temp.Child("read-only"), SmallFileSystem::kReadOnly);
  const struct {
    const char* what;
    std::function<std::string()> tmpdir;
    bool used;
  } cases[] = {
      {"a folder", [&] { return temp.path(); }, true},
      {"a folder named with a trailing slash", [&] { return temp.path() + "/"; }, true},
      {"missing", [&] { return temp.Child("missing"); }, false},
      {"a file", [&] { return temp.Child("a file"); }, false},
      {"below a file", [&] { return temp.Child("a file/below"); }, false},
      {"relative", [] { return std::string("tmp"); }, false},
      {"empty", [] { return std::string(); }, false},
      {"on a read-only disk", [&] { return temp.Child("read-only"); }, false},
  };
  const std::string fallback = win::PrivateUserFolderIn("/tmp");
  ASSERT_NE("", fallback);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "on a read-only disk" && !read_only.mounted()) continue;
    ScopedEnvVar set("TMPDIR", c.tmpdir());
    EXPECT_EQ(c.used ? temp.path() : fallback, GetUserTempFolder());
  }
  ScopedEnvVar unset("TMPDIR", nullptr);
  EXPECT_EQ(fallback, GetUserTempFolder());
  struct stat st;
  ASSERT_EQ(0, lstat(fallback.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(0700u, st.st_mode & 0777);
  EXPECT_EQ(geteuid(), st.st_uid);
}

}  // namespace
