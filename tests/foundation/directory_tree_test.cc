/*
 * Checks CreateDirectoryTree and CreateParentDirectory. Each returns a numeric code, 0 on success,
 * and the tests expect the same code to be stored as the last error. The cases cover relative or
 * empty paths, a file standing in the way, an over-long name, a trailing separator, paths far
 * longer than any fixed buffer, and which level gets an explicitly given mode.
 */
#include "foundation/directory_tree.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/win/last_error.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

TEST(CreateDirectoryTreeTest, Outcomes) {
  TempDir dir;
  testing_support::WriteFile(dir.Child("file"), "x");
  const struct {
    std::string path;
    uint32_t code;
  } cases[] = {
      {dir.path(), 0},                          // exists already
      {"relative/path", 161},                   // relative
      {"", 161},                                // empty is relative too
      {dir.Child("file"), 183},                 // a file stands there
      {dir.Child("file/sub"), 3},               // a file stands in the way
      {dir.Child("a/b/c"), 0},                  // three new levels
      {dir.Child("a/b/c/"), 0},                 // trailing separator
      {dir.Child(std::string(256, 'n')), 206},  // a name too long
  };
  for (const auto& c : cases) {
    // Presetting 5 proves that every call writes its own code, 0 included, instead of leaving the
    // earlier one in place.
    win::SetLastError(5);  // an earlier call's error must not show through
    EXPECT_EQ(c.code, CreateDirectoryTree(c.path)) << c.path;
    // A file at the path itself gives 183, while a file as an upper component gives 3.
    EXPECT_EQ(c.code, win::GetLastError()) << c.path;
  }
  EXPECT_TRUE(base::DirectoryExists(dir.Child("a/b/c")));
}

TEST(CreateDirectoryTreeTest, ModeAppliesToDeepestLevelOnly) {
  TempDir dir;
  const mode_t mode = 0700;
  // With umask 022 the upper level gets the default 0755, and only the deepest level takes the
  // given 0700.
  const mode_t mask = umask(022);
  ASSERT_EQ(0u, CreateDirectoryTree(dir.Child("x/y"), &mode));
  umask(mask);
  struct stat upper, deepest;
  ASSERT_EQ(0, stat(dir.Child("x").c_str(), &upper));
  ASSERT_EQ(0, stat(dir.Child("x/y").c_str(), &deepest));
  EXPECT_EQ(0755u, upper.st_mode & 0777);
  EXPECT_EQ(0700u, deepest.st_mode & 0777);
}

TEST(CreateDirectoryTreeTest, NoLimitOnTheWholePathLength) {
  TempDir dir;
  std::string path = dir.path();
  while (path.size() < 5000) path += "/" + std::string(200, 'd');
  ASSERT_EQ(0u, CreateDirectoryTree(path));
  // Once more: every level exists, so the answer is 0 again.
  EXPECT_EQ(0u, CreateDirectoryTree(path));
  EXPECT_EQ(0u, CreateParentDirectory(path + "/file.txt"));
}

TEST(CreateParentDirectoryTest, Outcomes) {
  TempDir dir;
  // A name with no separator, the root itself and an empty path have no usable parent and give
  // 161. A file directly under root has root as its parent, which already exists.
  EXPECT_EQ(161u, CreateParentDirectory("name"));
  EXPECT_EQ(161u, CreateParentDirectory("/"));
  EXPECT_EQ(161u, CreateParentDirectory(""));
  EXPECT_EQ(0u, CreateParentDirectory("/file-in-root"));
  EXPECT_EQ(0u, CreateParentDirectory(dir.Child("exists.txt")));
  EXPECT_EQ(0u, CreateParentDirectory(dir.Child("p/q/file.txt")));
  EXPECT_TRUE(base::DirectoryExists(dir.Child("p/q")));
  // Only the folders are made; the file named in the path is never created.
  EXPECT_FALSE(base::PathExists(dir.Child("p/q/file.txt")));
}

}  // namespace
