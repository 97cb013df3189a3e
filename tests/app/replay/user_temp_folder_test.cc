#include "app/replay/user_temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

std::string FolderName() { return "tamblin-" + std::to_string(getuid()); }

mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(0, lstat(path.c_str(), &st)) << path;
  return st.st_mode;
}

TEST(UserTempFolderTest, TmpdirWinsWhenAbsolute) {
  const std::string saved = getenv("TMPDIR");
  setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ("/some/where", GetUserTempFolder());
  setenv("TMPDIR", saved.c_str(), 1);
  EXPECT_EQ(saved, GetUserTempFolder());
}

TEST(UserTempFolderTest, CreatesAPrivateFolder) {
  TempDir parent;
  const std::string expected = parent.Child(FolderName());
  EXPECT_EQ(expected, PrivateUserFolderIn(parent.path()));
  EXPECT_TRUE(S_ISDIR(ModeOf(expected)));
  EXPECT_EQ(0700u, ModeOf(expected) & 0777);
  // A second call finds it and keeps it.
  EXPECT_EQ(expected, PrivateUserFolderIn(parent.path()));
}

TEST(UserTempFolderTest, ClosesAnOpenFolderOfTheUser) {
  TempDir parent;
  const std::string folder = parent.Child(FolderName());
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  ASSERT_EQ(0, chmod(folder.c_str(), 0777));
  EXPECT_EQ(folder, PrivateUserFolderIn(parent.path()));
  EXPECT_EQ(0700u, ModeOf(folder) & 0777);
}

TEST(UserTempFolderTest, RefusesWhatSomeoneElseCouldControl) {
  TempDir parent;
  TempDir elsewhere;
  const std::string folder = parent.Child(FolderName());

  ASSERT_EQ(0, symlink(elsewhere.path().c_str(), folder.c_str()));
  EXPECT_EQ("", PrivateUserFolderIn(parent.path()));
  ASSERT_EQ(0, unlink(folder.c_str()));

  testing_support::WriteFile(folder, "a file");
  EXPECT_EQ("", PrivateUserFolderIn(parent.path()));
  ASSERT_EQ(0, unlink(folder.c_str()));

  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  if (getuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
  EXPECT_EQ("", PrivateUserFolderIn(parent.path()));
}

}  // namespace
