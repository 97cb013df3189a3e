/*
 * Checks CheckDownloadedFile, which takes a path relative to the executable's folder, written with
 * '\\' or '/' separators. It reports whether a file exists there, together with the full path
 * joined with '/'. Absolute paths, '..' steps, embedded NULs and bare parent references are never
 * looked up, even when a real file lies at their end.
 */
#include "app/replay/download_check.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
#include "platform/base/path_service.h"
#include "tests/support/temp_dir.h"

namespace {

// Files under the test's own program folder, removed afterwards.
class DownloadCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = base::GetExecutableDirectory();
    ASSERT_FALSE(program_.empty());
    // The folder with the non-ASCII name checks that multibyte UTF-8 names are found in both
    // separator styles.
    ASSERT_EQ(0u, CreateDirectoryTree(program_ + "/download/中文"));
    testing_support::WriteFile(program_ + "/download/a.StormReplay", "x");
    testing_support::WriteFile(program_ + "/download/中文/b.StormReplay", "x");
    // "a..b" is a name that holds two dots, not a parent step, so it must still be found.
    testing_support::WriteFile(program_ + "/download/a..b", "x");
  }
  void TearDown() override { testing_support::RemoveTree(program_ + "/download"); }

  std::string program_;
};

TEST_F(DownloadCheckTest, FilesBelowTheProgramFolder) {
  const struct {
    const char* relative;
    bool exists;
    const char* full;
  } cases[] = {
      {"download\\a.StormReplay", true, "/download/a.StormReplay"},
      {"download/a.StormReplay", true, "/download/a.StormReplay"},
      {"download\\中文\\b.StormReplay", true, "/download/中文/b.StormReplay"},
      {"download\\a..b", true, "/download/a..b"},
      {"download\\missing.StormReplay", false, "/download/missing.StormReplay"},
  };
  for (const auto& c : cases) {
    const DownloadedFileCheck check = CheckDownloadedFile(c.relative);
    EXPECT_EQ(c.exists, check.exists) << c.relative;
    // full_path is filled in even for the missing file.
    EXPECT_EQ(program_ + c.full, check.full_path) << c.relative;
  }
}

// Paths that could reach outside the program folder are not looked for,
// even where a file stands at the end of them.
TEST_F(DownloadCheckTest, PathsLeadingElsewhereAreRefused) {
  const std::string absolute = program_ + "/download/a.StormReplay";
  const std::string cases[] = {
      absolute,
      "\\" + absolute.substr(1),
      "download/../download/a.StormReplay",
      "download\\..\\download\\a.StormReplay",
      "../" + program_.substr(program_.rfind('/') + 1) + "/download/a.StormReplay",
      "download/a.StormReplay" + std::string("\0/x", 3),
      "download/..",
  };
  for (const std::string& relative : cases) {
    EXPECT_FALSE(CheckDownloadedFile(relative).exists) << relative;
  }
}

}  // namespace
