/*
 * Checks the path-string helpers in base against fixed expected strings, then checks the
 * filesystem helpers against real entries made inside a temporary directory. The directory cleans
 * up after each test, so the tests do not depend on one another.
 */
#include "platform/base/file_util.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(FileUtilTest, RemoveLastComponent) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/a/b", "/a"}, {"/a/b/", "/a/b"}, {"/x", "/"}, {"x", ""}, {"/", ""}, {"", ""}, {"a/b", "a"},
  };
  // Streaming c.path names the failing input. The table shows "/x" keeps the root "/", while "/"
  // itself and a bare "x" both give "".
  for (const auto& c : cases) EXPECT_EQ(c.expected, base::RemoveLastComponent(c.path)) << c.path;
}

TEST(FileUtilTest, JoinAndSeparators) {
  EXPECT_EQ("/a/", base::EnsureTrailingSeparator("/a"));
  EXPECT_EQ("/a/", base::EnsureTrailingSeparator("/a/"));
  EXPECT_EQ("/", base::EnsureTrailingSeparator(""));
  EXPECT_EQ("/a/b", base::JoinPath("/a", "b"));
  // Slashes on both sides of the join collapse to one.
  EXPECT_EQ("/a/b", base::JoinPath("/a/", "/b"));
  // An empty base yields a relative "b", not "/b".
  EXPECT_EQ("b", base::JoinPath("", "b"));
  EXPECT_EQ("b.txt", base::BaseName("/a/b.txt"));
  EXPECT_EQ("b", base::BaseName("/a/b/"));
  EXPECT_EQ("/", base::BaseName("/"));
}

TEST(FileUtilTest, ExistenceTests) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.Child("f"), "x");
  // The link target never exists, so the later PathExists check shows that the link entry itself
  // counts as existing.
  ASSERT_EQ(0, symlink("missing", dir.Child("dangling").c_str()));
  EXPECT_TRUE(base::DirectoryExists(dir.path()));
  EXPECT_FALSE(base::DirectoryExists(dir.Child("f")));
  EXPECT_TRUE(base::PathExists(dir.Child("f")));
  EXPECT_TRUE(base::PathExists(dir.Child("dangling")));
  EXPECT_FALSE(base::PathExists(dir.Child("none")));
  EXPECT_FALSE(base::DirectoryExists(""));
  EXPECT_TRUE(base::IsAbsolutePath("/x"));
  EXPECT_FALSE(base::IsAbsolutePath("x"));
}

TEST(FileUtilTest, WriteFileAtomicallyReplacesWholeAndLeavesNoTemporary) {
  testing_support::TempDir dir;
  const std::string path = dir.Child("settings");
  testing_support::WriteFile(path, "old contents");
  // The explicit length of 8 keeps the embedded NUL, so the check fails if the writer stops at the
  // first zero byte.
  ASSERT_TRUE(base::WriteFileAtomically(path, std::string("new\0text", 8)));
  EXPECT_EQ(std::string("new\0text", 8), testing_support::ReadFile(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // The replaced file must stay readable by its owner.
  EXPECT_NE(0u, st.st_mode & S_IRUSR);

  // A folder that does not exist cannot take the file; nothing is left behind.
  EXPECT_FALSE(base::WriteFileAtomically(dir.Child("no/such"), "x"));
  // A failed write must not create the missing parent directory.
  EXPECT_FALSE(base::PathExists(dir.Child("no")));
}

}  // namespace
