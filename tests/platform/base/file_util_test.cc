#include "platform/base/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

// Every umask() call in this program, the library's included, is counted on
// its way to the kernel: setting the mask, even for a moment, sets it for
// every thread, which a thread creating files catches only now and then.
static std::atomic<int> g_umask_calls{0};
extern "C" mode_t umask(mode_t mask) noexcept {
  ++g_umask_calls;
  return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

TEST(FileUtilTest, RemoveLastComponent) {
  const struct {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/a/b", "/a"}, {"/a/b/", "/a/b"}, {"/x", "/"}, {"x", ""}, {"/", ""}, {"", ""}, {"a/b", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, base::RemoveLastComponent(c.path)) << c.path;
}

TEST(FileUtilTest, JoinAndSeparators) {
  EXPECT_EQ("/a/", base::EnsureTrailingSeparator("/a"));
  EXPECT_EQ("/a/", base::EnsureTrailingSeparator("/a/"));
  EXPECT_EQ("/", base::EnsureTrailingSeparator(""));
  EXPECT_EQ("/a/b", base::JoinPath("/a", "b"));
  EXPECT_EQ("/a/b", base::JoinPath("/a/", "/b"));
  EXPECT_EQ("b", base::JoinPath("", "b"));
  EXPECT_EQ("b.txt", base::BaseName("/a/b.txt"));
  EXPECT_EQ("b", base::BaseName("/a/b/"));
  EXPECT_EQ("/", base::BaseName("/"));
}

TEST(FileUtilTest, ExistenceTests) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.Child("f"), "x");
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

mode_t ModeOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* listing = opendir(folder.c_str())) {
    while (struct dirent* entry = readdir(listing)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileUtilTest, WriteFileAtomicallyReplacesWholeWithUmaskModeAndLeavesNoTemporary) {
  testing_support::TempDir dir;
  const std::string path = dir.Child("settings");
  testing_support::WriteFile(path, "old contents");
  ASSERT_EQ(0, chmod(path.c_str(), 0600));
  const mode_t old_mask = umask(027);
  EXPECT_EQ(027u, base::ProcessUmask());
  const bool written = base::WriteFileAtomically(path, std::string("new\0text", 8));
  umask(old_mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(std::string("new\0text", 8), testing_support::ReadFile(path));
  // A saved file has the mode every new plain file gets, whatever the old one had.
  EXPECT_EQ(0640u, ModeOf(path));
  EXPECT_EQ(std::vector<std::string>{"settings"}, Names(dir.path()));
}

// Another thread that creates files while saves run gets the modes the umask
// gives, every time: a save never lowers the umask, not even for a moment.
TEST(FileUtilTest, WriteFileAtomicallyLeavesTheUmaskOfOtherThreadsAlone) {
  testing_support::TempDir dir;
  const mode_t old_mask = umask(022);
  std::atomic<bool> saving{true};
  std::atomic<int> created{0};
  std::atomic<int> wrong_modes{0};
  std::thread creator([&] {
    const std::string path = dir.Child("created");
    while (saving) {
      int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      struct stat st;
      if (fstat(fd, &st) == 0 && (st.st_mode & 0777) != 0644) ++wrong_modes;
      close(fd);
      unlink(path.c_str());
      ++created;
    }
  });
  const int calls_before = g_umask_calls;
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(base::WriteFileAtomically(dir.Child("saved"), std::to_string(i)));
  }
  const int calls_while_saving = g_umask_calls - calls_before;
  saving = false;
  creator.join();
  umask(old_mask);
  EXPECT_EQ(0, calls_while_saving);
  EXPECT_GT(created, 0);
  EXPECT_EQ(0, wrong_modes);
  EXPECT_EQ("199", testing_support::ReadFile(dir.Child("saved")));
}

// Temporaries that an interrupted save left behind are removed by the next
// save of the same file; one that a running save holds, other files' and
// names that only look alike are not.
TEST(FileUtilTest, WriteFileAtomicallyRemovesAbandonedTemporariesOfTheSameFile) {
  testing_support::TempDir dir;
  const std::string path = dir.Child("settings.json");
  testing_support::WriteFile(path, "old");
  const char* abandoned[] = {"settings.json.tmp-AbC123", "settings.json.tmp-zzzzzz"};
  const char* kept[] = {
      "settings.json.tmp-AbC12",  "settings.json.tmp-AbC1234", "settings.json.tmp-AbC12.",
      "other.json.tmp-AbC123",    "xsettings.json.tmp-AbC123", "settings.json.tmp-",
      "settings.json.tmp-Held00", "settings.json.tmp-Link00",  "settings.json.tmp-Fold00",
  };
  for (const char* name : abandoned) testing_support::WriteFile(dir.Child(name), "half");
  for (const char* name : kept) {
    const std::string kept_path = dir.Child(name);
    if (kept_path == dir.Child("settings.json.tmp-Link00")) {
      ASSERT_EQ(0, symlink("settings.json", kept_path.c_str()));
    } else if (kept_path == dir.Child("settings.json.tmp-Fold00")) {
      ASSERT_EQ(0, mkdir(kept_path.c_str(), 0700));
    } else {
      testing_support::WriteFile(kept_path, "keep");
    }
  }
  // A save in progress (here or in another process) holds its temporary locked.
  int held = open(dir.Child("settings.json.tmp-Held00").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));

  ASSERT_TRUE(base::WriteFileAtomically(path, "new"));
  close(held);

  EXPECT_EQ("new", testing_support::ReadFile(path));
  std::vector<std::string> expected(std::begin(kept), std::end(kept));
  expected.push_back("settings.json");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Names(dir.path()));
  EXPECT_EQ("keep", testing_support::ReadFile(dir.Child("settings.json.tmp-Held00")));
}

// A save that cannot finish keeps the old file as it was and leaves no temporary.
TEST(FileUtilTest, WriteFileAtomicallyFailureKeepsTheOldFile) {
  testing_support::TempDir dir;
  // The folder does not exist.
  EXPECT_FALSE(base::WriteFileAtomically(dir.Child("no/such"), "x"));
  EXPECT_FALSE(base::PathExists(dir.Child("no")));

  // The path is a folder: the rename fails.
  ASSERT_EQ(0, mkdir(dir.Child("folder").c_str(), 0700));
  testing_support::WriteFile(dir.Child("folder/inside"), "old");
  EXPECT_FALSE(base::WriteFileAtomically(dir.Child("folder"), "x"));
  EXPECT_EQ("old", testing_support::ReadFile(dir.Child("folder/inside")));

  // The disk refuses the text half-way (a file size limit stands in for a full disk).
  const std::string path = dir.Child("settings");
  testing_support::WriteFile(path, "old contents");
  struct sigaction ignore = {}, old_action;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(0, sigaction(SIGXFSZ, &ignore, &old_action));
  struct rlimit old_limit, limit;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old_limit));
  limit = old_limit;
  limit.rlim_cur = 4;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limit));
  const bool written = base::WriteFileAtomically(path, "much longer new contents");
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_FALSE(written);
  EXPECT_EQ("old contents", testing_support::ReadFile(path));
  EXPECT_EQ((std::vector<std::string>{"folder", "settings"}), Names(dir.path()));
}

}  // namespace
