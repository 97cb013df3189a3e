#include "platform/win/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/last_error.h"
#include "tests/support/fifo_wait.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// A file of `size` bytes that starts with `start`, made without writing
// them all (a hole), as a file another program let grow would be.
void MakeFileOfSize(const std::string& path, const std::string& start, off_t size) {
  WriteFile(path, start);
  ASSERT_EQ(0, truncate(path.c_str(), size));
}

// What is at the path, the path itself not followed, and the text behind a
// link: enough to see that nothing there changed.
std::string Describe(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "nothing";
  std::string description = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
                            std::to_string(st.st_size);
  if (S_ISLNK(st.st_mode)) {
    char target[512] = {};
    if (readlink(path.c_str(), target, sizeof(target) - 1) > 0) {
      description += std::string(" -> ") + target + " " + ReadFile(target);
    }
  }
  return description;
}

// The bound the settings and the login store are read with: they hold a
// few hundred bytes.
constexpr off_t kMiB = 1 << 20;

// What the client may read as its own file: plain files up to 1 MB, and
// nothing else.
TEST(OwnFileTest, OnlyAPlainFileWithinTheBoundIsRead) {
  TempDir dir;
  const std::string file = dir.Child("file");
  WriteFile(file, "[Guest]\nCheck=1\n");
  const std::string at_bound = dir.Child("at-bound");
  MakeFileOfSize(at_bound, "{}", kMiB);
  const std::string past_bound = dir.Child("past-bound");
  MakeFileOfSize(past_bound, "{}", kMiB + 1);
  const std::string huge = dir.Child("huge");
  MakeFileOfSize(huge, "[Guest]\nCheck=1\n", 100 * kMiB);
  const std::string link = dir.Child("link");
  ASSERT_EQ(0, symlink(file.c_str(), link.c_str()));
  const std::string dangling = dir.Child("dangling");
  ASSERT_EQ(0, symlink(dir.Child("gone").c_str(), dangling.c_str()));
  const std::string fifo = dir.Child("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const std::string folder = dir.Child("folder");
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));

  const struct {
    std::string path;
    bool ok;
    bool exists;
    size_t size;
    win::DWORD error;  // when refused
  } cases[] = {
      {file, true, true, 16, 0},
      {dir.Child("missing"), true, false, 0, 0},
      {at_bound, true, true, static_cast<size_t>(kMiB), 0},
      {past_bound, false, false, 0, win::ERROR_FILE_TOO_LARGE},
      {huge, false, false, 0, win::ERROR_FILE_TOO_LARGE},
      {link, false, false, 0, 0},
      {dangling, false, false, 0, 0},
      {fifo, false, false, 0, 0},
      {folder, false, false, 0, 0},
      {"/dev/null", false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text = "stale";
    bool exists = true;
    // The last error is the reading thread's own.
    win::DWORD error = win::ERROR_SUCCESS;
    const bool ok = testing_support::CallWithoutWaitingOn(c.path, [&] {
      const bool read = win::ReadOwnFile(c.path, &text, &exists);
      error = win::GetLastError();
      return read;
    });
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ(c.exists, exists);
    EXPECT_EQ(c.size, text.size());
    if (!ok) {
      EXPECT_NE(win::ERROR_SUCCESS, error);
    }
    if (c.error != 0) {
      EXPECT_EQ(c.error, error);
    }
  }
}

// Only a plain file or nothing is replaced; anything else stays as it was,
// and what a link names is never written through it.
TEST(OwnFileTest, OnlyAPlainFileOrNothingIsReplaced) {
  TempDir dir;
  const std::string elsewhere = dir.Child("elsewhere");
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    bool replaced;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const std::string&) {}, true},
      {"a plain file readable by others",
       [](const std::string& path) {
         WriteFile(path, "old");
         ASSERT_EQ(0, chmod(path.c_str(), 0644));
       },
       true},
      {"a link to a file",
       [&](const std::string& path) {
         WriteFile(elsewhere, "Key=the secret");
         ASSERT_EQ(0, symlink(elsewhere.c_str(), path.c_str()));
       },
       false},
      {"a link to nothing",
       [&](const std::string& path) { ASSERT_EQ(0, symlink(elsewhere.c_str(), path.c_str())); },
       false},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(0, mkfifo(path.c_str(), 0600)); }, false},
      {"a folder",
       [](const std::string& path) {
         ASSERT_EQ(0, mkdir(path.c_str(), 0700));
         WriteFile(path + "/inside", "x");
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Child("own");
    testing_support::RemoveTree(path);
    unlink(elsewhere.c_str());
    c.make(path);
    const std::string before = Describe(path);
    const bool elsewhere_was_there = access(elsewhere.c_str(), F_OK) == 0;
    EXPECT_EQ(c.replaced, win::ReplaceOwnFile(path, "new"));
    if (c.replaced) {
      EXPECT_EQ(win::ERROR_SUCCESS, win::GetLastError());
      EXPECT_EQ("new", ReadFile(path));
      struct stat st;
      ASSERT_EQ(0, lstat(path.c_str(), &st));
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(0600u, st.st_mode & 0777);
    } else {
      EXPECT_NE(win::ERROR_SUCCESS, win::GetLastError());
      EXPECT_EQ(before, Describe(path));
      EXPECT_EQ(elsewhere_was_there, access(elsewhere.c_str(), F_OK) == 0);
    }
    // Nothing half-written is left beside it.
    const std::vector<std::string> expected = elsewhere_was_there
                                                  ? std::vector<std::string>{"elsewhere", "own"}
                                                  : std::vector<std::string>{"own"};
    EXPECT_EQ(expected, testing_support::FolderNames(dir.path()));
  }
}

}  // namespace
