#include "app/replay/user_temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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

// What another user made first, or could have put things into, is passed
// over and left as it is; a new private folder is used for the whole run.
TEST(UserTempFolderTest, AFolderSomeoneElseCouldControlIsReplacedByANewOne) {
  const std::string prefix = FolderName() + "-";
  const struct {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"open to everybody",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         ASSERT_EQ(0, chmod(folder.c_str(), 0777));
       }},
      {"open to the group",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         ASSERT_EQ(0, chmod(folder.c_str(), 0770));
       }},
      {"a link to a folder",
       [](const std::string& folder) { ASSERT_EQ(0, symlink("/tmp", folder.c_str())); }},
      {"a file", [](const std::string& folder) { testing_support::WriteFile(folder, "a file"); }},
      {"another user's",
       [](const std::string& folder) {
         ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
         ASSERT_EQ(0, chown(folder.c_str(), 65534, 65534));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Handing a folder to another user needs root.
    if (std::string(c.what) == "another user's" && getuid() != 0) continue;
    TempDir parent;
    const std::string planted = parent.Child(FolderName());
    c.plant(planted);
    struct stat before;
    ASSERT_EQ(0, lstat(planted.c_str(), &before));

    const std::string used = PrivateUserFolderIn(parent.path());
    ASSERT_NE("", used);
    EXPECT_NE(planted, used);
    EXPECT_EQ(parent.path() + "/" + prefix,
              used.substr(0, parent.path().size() + 1 + prefix.size()));
    struct stat st;
    ASSERT_EQ(0, lstat(used.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_EQ(getuid(), st.st_uid);
    // The same one for every later call, and the planted one untouched.
    EXPECT_EQ(used, PrivateUserFolderIn(parent.path()));
    struct stat after;
    ASSERT_EQ(0, lstat(planted.c_str(), &after));
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(before.st_uid, after.st_uid);
  }
}

}  // namespace
