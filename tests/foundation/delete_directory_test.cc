#include "foundation/delete_directory.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Builds `depth` nested folders named `name` below `top`, each holding a
// file, one descriptor at a time so that no path is ever spelled out.
void MakeDeepTree(const std::string& top, const std::string& name, int depth) {
  int dir = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (int i = 0; i < depth; ++i) {
    int file = openat(dir, "file", O_WRONLY | O_CREAT | O_CLOEXEC, 0444);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_EQ(0, mkdirat(dir, name.c_str(), 0755)) << "level " << i;
    int child = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(child, 0);
    close(dir);
    dir = child;
  }
  close(dir);
}

TEST(DeleteDirectoryRecursiveTest, FolderThatCannotBeListedGivesZero) {
  TempDir dir;
  WriteFile(dir.Child("file"), "x");
  EXPECT_EQ(0, DeleteDirectoryRecursive(dir.Child("missing")));
  EXPECT_EQ(0, DeleteDirectoryRecursive(dir.Child("file")));
  EXPECT_EQ(0, DeleteDirectoryRecursive(""));
  EXPECT_EQ("x", testing_support::ReadFile(dir.Child("file")));
}

TEST(DeleteDirectoryRecursiveTest, EmptyFolderGivesOneAndStays) {
  TempDir dir;
  EXPECT_EQ(1, DeleteDirectoryRecursive(dir.path()));
  EXPECT_TRUE(base::DirectoryExists(dir.path()));
}

TEST(DeleteDirectoryRecursiveTest, EmptiesTreeWithReadOnlyEntries) {
  TempDir dir;
  const std::string top = dir.Child("top");
  ASSERT_EQ(0, mkdir(top.c_str(), 0755));
  WriteFile(top + "/plain.txt", "a");
  WriteFile(top + "/readonly.txt", "b");
  chmod((top + "/readonly.txt").c_str(), 0444);
  ASSERT_EQ(0, mkdir((top + "/sub").c_str(), 0755));
  ASSERT_EQ(0, mkdir((top + "/sub/deeper").c_str(), 0755));
  WriteFile(top + "/sub/deeper/file", "c");
  WriteFile(top + "/sub/.hidden", "d");
  // A read-only folder and one without any rights, both holding files.
  ASSERT_EQ(0, mkdir((top + "/locked").c_str(), 0755));
  WriteFile(top + "/locked/inside", "e");
  chmod((top + "/locked").c_str(), 0555);
  ASSERT_EQ(0, mkdir((top + "/closed").c_str(), 0755));
  WriteFile(top + "/closed/inside", "f");
  chmod((top + "/closed").c_str(), 0);
  ASSERT_EQ(0, mkfifo((top + "/pipe").c_str(), 0600));  // must not be opened

  EXPECT_EQ(1, DeleteDirectoryRecursive(top));
  EXPECT_TRUE(base::DirectoryExists(top));
  EXPECT_TRUE(testing_support::FolderNames(top).empty());
}

// A link inside the tree goes; the folder or file it points to stays whole.
TEST(DeleteDirectoryRecursiveTest, RemovesLinksWithoutFollowingThem) {
  TempDir dir;
  const std::string top = dir.Child("top");
  const std::string outside = dir.Child("outside");
  ASSERT_EQ(0, mkdir(top.c_str(), 0755));
  ASSERT_EQ(0, mkdir((top + "/sub").c_str(), 0755));
  ASSERT_EQ(0, mkdir(outside.c_str(), 0755));
  ASSERT_EQ(0, mkdir((outside + "/keep").c_str(), 0755));
  WriteFile(outside + "/keep/precious", "1");
  chmod((outside + "/keep").c_str(), 0555);
  WriteFile(outside + "/file", "2");
  ASSERT_EQ(0, symlink(outside.c_str(), (top + "/to-folder").c_str()));
  ASSERT_EQ(0, symlink((outside + "/file").c_str(), (top + "/to-file").c_str()));
  ASSERT_EQ(0, symlink(outside.c_str(), (top + "/sub/nested-link").c_str()));
  ASSERT_EQ(0, symlink("../../outside", (top + "/sub/relative-link").c_str()));
  ASSERT_EQ(0, symlink("/nonexistent/target", (top + "/dangling").c_str()));

  EXPECT_EQ(1, DeleteDirectoryRecursive(top));
  EXPECT_TRUE(testing_support::FolderNames(top).empty());
  EXPECT_EQ("1", testing_support::ReadFile(outside + "/keep/precious"));
  EXPECT_EQ("2", testing_support::ReadFile(outside + "/file"));
  struct stat st;
  ASSERT_EQ(0, stat((outside + "/keep").c_str(), &st));
  EXPECT_EQ(0555u, st.st_mode & 07777);  // not made writable either
}

// Another program swaps a link to an outside folder in for a read-only
// sub-folder, back and forth, while the walk runs: whenever the walk has
// examined the folder and then meets the link under that name, it must not
// give the link's target its rights. The swaps race the walk many times over;
// no round may change the outside folder's mode.
TEST(DeleteDirectoryRecursiveTest, ALinkSwappedInForAFolderKeepsItsTargetsMode) {
  TempDir dir;
  const std::string top = dir.Child("top");
  const std::string outside = dir.Child("outside");
  ASSERT_EQ(0, mkdir(outside.c_str(), 0500));
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string folder = top + "/folder";
    const std::string link = top + "/link";
    while (!stop.load()) {
      renameat2(AT_FDCWD, folder.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    }
  });
  for (int round = 0; round < 3000; ++round) {
    mkdir(top.c_str(), 0700);
    mkdir((top + "/folder").c_str(), 0500);
    symlink(outside.c_str(), (top + "/link").c_str());
    DeleteDirectoryRecursive(top);
    struct stat st;
    ASSERT_EQ(0, stat(outside.c_str(), &st));
    if ((st.st_mode & 07777) != 0500) {
      ADD_FAILURE() << "round " << round << " made the outside folder " << std::oct
                    << (st.st_mode & 07777);
      break;
    }
    // What a round left (a folder the walk lost to a swap) goes before the next.
    for (const char* name : {"/folder", "/link"}) {
      if (unlink((top + name).c_str()) != 0) rmdir((top + name).c_str());
    }
  }
  stop.store(true);
  swapper.join();
  chmod(outside.c_str(), 0700);
}

// Paths inside the tree are far longer than any fixed buffer (and than
// PATH_MAX); the walk does not depend on their length.
TEST(DeleteDirectoryRecursiveTest, EmptiesTreeWithVeryLongPaths) {
  TempDir dir;
  MakeDeepTree(dir.path(), std::string(200, 'n'), 40);
  EXPECT_EQ(1, DeleteDirectoryRecursive(dir.path()));
  EXPECT_TRUE(testing_support::FolderNames(dir.path()).empty());
}

// A tree deeper than the number of descriptors the process may hold.
class LowDescriptorLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved_));
    struct rlimit low = saved_;
    low.rlim_cur = 64;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
  }
  void TearDown() override { setrlimit(RLIMIT_NOFILE, &saved_); }

 private:
  struct rlimit saved_;
};

TEST_F(LowDescriptorLimit, EmptiesTreeDeeperThanTheDescriptorLimit) {
  TempDir dir;
  MakeDeepTree(dir.path(), "d", 300);
  EXPECT_EQ(1, DeleteDirectoryRecursive(dir.path()));
  EXPECT_TRUE(testing_support::FolderNames(dir.path()).empty());
}

}  // namespace
