/*
 * Tests two layers of folder watching on Linux. The first is DirectoryWatchTree, driven by hand on
 * the test thread through Start and ReadEvents with a TestInotify that wraps the real kernel
 * inotify. The second is ReadDirectoryChangesNotifyer, which runs that work on its own thread and
 * reports to a delegate. The tree tests make every file system change first and only then drain
 * the queued events. That fixes the layout of each race: a folder renamed before its creation is
 * read, a file landing just after a watch is placed, a queue that overflowed. The watcher tests
 * wait with a deadline on what the delegate recorded, using a sentinel file created last to mark
 * the end of a step, and the last two keep the delegate inside a call to see how destruction waits
 * for it.
 */
#include "foundation/zelvo/directory_watcher.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/zelvo/directory_watch_tree.h"
#include "foundation/zelvo/inotify_instance.h"
#include "platform/base/logging.h"
#include "tests/support/temp_dir.h"

namespace zelvo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// An ASSERT inside a void helper only returns from the helper, so a failed mkdir is reported but
// the calling test goes on.
void MakeFolder(const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path; }

// The content "replay" is what the read-only check in the written-files test expects to read back.
void Touch(const std::string& path) { WriteFile(path, "replay"); }

void Move(const std::string& from, const std::string& to) {
  ASSERT_EQ(rename(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// Watches from the real kernel, with a watch limit of the test's choosing and
// a hook run right after each watch is placed, where a real race would have
// another process touch the folder.
class TestInotify final : public InotifyInstance {
 public:
  int AddWatch(int folder_fd, uint32_t mask) override {
    // The kernel is asked first. For a folder that is already watched it hands back the same
    // descriptor, which is then let through even at the limit.
    int wd = InotifyInstance::AddWatch(folder_fd, mask);
    if (wd < 0) return wd;
    // A new descriptor past the limit is removed again and reported as ENOSPC, the error the
    // kernel gives when its own watch limit is reached, so the tree sees a real refusal.
    if (live_.count(wd) == 0 && live_.size() >= limit_) {
      InotifyInstance::RemoveWatch(wd);
      errno = ENOSPC;
      return -1;
    }
    live_.insert(wd);
    // Runs after the watch is in place and counted but before the tree gets the descriptor back,
    // so the tree has not yet listed the folder.
    if (after_add_) after_add_();
    return wd;
  }
  void RemoveWatch(int wd) override {
    // Erased first, so live() counts only watches the tree still holds; the tests check it for 0
    // after a failed Start.
    live_.erase(wd);
    InotifyInstance::RemoveWatch(wd);
  }

  void set_limit(size_t limit) { limit_ = limit; }
  void set_after_add(std::function<void()> hook) { after_add_ = std::move(hook); }
  size_t live() const { return live_.size(); }

 private:
  // SIZE_MAX leaves the kernel's own limit as the only one unless a test sets a smaller one.
  size_t limit_ = SIZE_MAX;
  std::set<int> live_;
  std::function<void()> after_add_;
};

// The tree's bookkeeping, on one thread: the file system work of a test is
// done before the events are read, so that every race is laid out exactly.
class DirectoryWatchTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.Child("root");
    // A sibling of the root, used as the far side of moves into and out of the watched tree.
    outside_ = temp_.Child("outside");
    MakeFolder(root_);
    MakeFolder(outside_);
  }

  std::string In(const std::string& relative) const { return root_ + "/" + relative; }
  std::string Out(const std::string& relative) const { return outside_ + "/" + relative; }

  // Every path the events waiting now report.
  static std::vector<std::string> ReadAll(DirectoryWatchTree& tree) {
    std::vector<std::string> added;
    // A single ReadEvents call need not drain all that is queued, so calls repeat until one adds
    // no path; each call must still return true.
    for (;;) {
      size_t before = added.size();
      EXPECT_TRUE(tree.ReadEvents(&added));
      if (added.size() == before) return added;
    }
  }

  TempDir temp_;
  std::string root_;
  std::string outside_;
  TestInotify inotify_;
};

TEST_F(DirectoryWatchTreeTest, StartRefusesWhatIsNotAReadableFolder) {
  Touch(In("file"));
  MakeFolder(In("locked"));
  // Mode 0 makes the folder unreadable to anyone but root, which is why that case is skipped when
  // running as root.
  chmod(In("locked").c_str(), 0);
  struct Case {
    std::string path;
    bool skip_as_root;
  } cases[] = {{"", false}, {In("missing"), false}, {In("file"), false}, {In("locked"), true}};
  for (const Case& c : cases) {
    if (c.skip_as_root && geteuid() == 0) continue;  // root reads anything
    DirectoryWatchTree tree(c.path, &inotify_);
    EXPECT_FALSE(tree.Start()) << c.path;
    EXPECT_EQ(tree.watch_count(), 0u) << c.path;
  }
  // No failed Start may leave a kernel watch behind.
  EXPECT_EQ(inotify_.live(), 0u);
}

TEST_F(DirectoryWatchTreeTest, ReportsFilesAddedAnywhereBelowWithTheirFullPath) {
  MakeFolder(In("sub"));
  MakeFolder(In("sub/sub2"));
  Touch(In("sub/there-before"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());
  // One watch each for root, sub and sub/sub2. The file already there is not reported by Start, so
  // the first drain is empty.
  EXPECT_EQ(tree.watch_count(), 3u);
  EXPECT_THAT(ReadAll(tree), IsEmpty());

  Touch(In("a.txt"));
  Touch(In("sub/sub2/b.StormReplay"));
  Touch(In("sub/c"));
  // A dangling symbolic link counts as an added entry like a file, even though it points nowhere.
  ASSERT_EQ(symlink("/nowhere", In("link").c_str()), 0);
  EXPECT_THAT(ReadAll(tree),
              ElementsAre(In("a.txt"), In("sub/sub2/b.StormReplay"), In("sub/c"), In("link")));
}

TEST_F(DirectoryWatchTreeTest, RootSpelledWithATrailingSlashGivesOneSeparator) {
  DirectoryWatchTree tree(root_ + "/", &inotify_);
  ASSERT_TRUE(tree.Start());
  Touch(In("a"));
  // With the root given as "root/", a path must come out as root_ + "/a", not with a doubled
  // slash.
  EXPECT_THAT(ReadAll(tree), ElementsAre(root_ + "/a"));
}

TEST_F(DirectoryWatchTreeTest, DeletionsChangesAndRenamesInPlaceAreNotAdditions) {
  MakeFolder(In("sub"));
  MakeFolder(In("folder"));
  Touch(In("sub/old-name"));
  Touch(In("sub/doomed"));
  Touch(In("sub/changed"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());

  // A rename inside one folder is not an addition, unlike a move from another folder in the next
  // test.
  Move(In("sub/old-name"), In("sub/new-name"));
  ASSERT_EQ(unlink(In("sub/doomed").c_str()), 0);
  {
    std::ofstream append(In("sub/changed"), std::ios::app);
    append << "more";
  }
  chmod(In("sub/changed").c_str(), 0600);
  Move(In("folder"), In("renamed-folder"));
  MakeFolder(In("empty-new-folder"));
  // Deleting, appending, changing the mode, renaming a folder and making an empty folder all leave
  // nothing to report.
  EXPECT_THAT(ReadAll(tree), IsEmpty());
}

TEST_F(DirectoryWatchTreeTest, FilesMovedInFromAnotherFolderAreAdditions) {
  MakeFolder(In("a"));
  MakeFolder(In("b"));
  Touch(In("a/from-sibling"));
  Touch(Out("from-outside"));
  Touch(In("b/leaving"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());

  // Moving between two watched folders reports the file under its new folder. Moving a file out
  // reports nothing, and the later "last" shows reading goes on past it.
  Move(In("a/from-sibling"), In("b/from-sibling"));
  Move(Out("from-outside"), In("a/from-outside"));
  Move(In("b/leaving"), Out("leaving"));
  Touch(In("last"));
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("b/from-sibling"), In("a/from-outside"), In("last")));
}

TEST_F(DirectoryWatchTreeTest, NewFolderIsWatchedAndWhatItHoldsIsReportedOnce) {
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());
  MakeFolder(In("new"));
  MakeFolder(In("new/deep"));
  Touch(In("new/a"));
  Touch(In("new/deep/b"));
  // A file landing after the new folder's watch is placed but before it is
  // listed is both queued and listed.
  bool raced = false;
  // Fires only on the first watch placed after Start, which is the one for "new". The file it
  // creates is then both queued by that watch and seen when the folder is listed, yet the test
  // expects it reported once.
  inotify_.set_after_add([&] {
    if (raced) return;
    raced = true;
    Touch(In("new/raced"));
  });
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("new/a"), In("new/raced"), In("new/deep/b")));

  Touch(In("new/deep/c"));
  ASSERT_EQ(unlink(In("new/raced").c_str()), 0);
  // Deleting and re-creating the same name is reported again, so the once-only rule covers one
  // listing, not every later event for that path.
  Touch(In("new/raced"));
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("new/deep/c"), In("new/raced")));
}

TEST_F(DirectoryWatchTreeTest, NewFolderRenamedBeforeItsEventIsReadIsFollowed) {
  MakeFolder(In("parent"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());
  // Renamed itself before its creation was read.
  MakeFolder(In("n"));
  Touch(In("n/f"));
  // The folder is renamed before the event of its creation is read, so the tree must find it and
  // its file under the name it has now.
  Move(In("n"), In("m"));
  // Its parent renamed before its creation was read.
  MakeFolder(In("parent/n"));
  Touch(In("parent/n/f"));
  Move(In("parent"), In("renamed"));
  // Both files are reported under the names the folders hold at reading time, not the names they
  // had when created.
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("m/f"), In("renamed/n/f")));

  Touch(In("m/g"));
  Touch(In("renamed/n/g"));
  Touch(In("renamed/h"));
  // The watches placed during that pass follow the renamed folders, so later files appear under
  // "m" and "renamed".
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("m/g"), In("renamed/n/g"), In("renamed/h")));
}

TEST_F(DirectoryWatchTreeTest, FolderMovedInsideTheTreeReportsUnderItsNewPath) {
  MakeFolder(In("a"));
  MakeFolder(In("a/inner"));
  MakeFolder(In("x"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());
  // Moving a folder within the tree reports nothing, since its files are not new. Its watch and
  // its subfolder's watch must still report under x/a2.
  Move(In("a"), In("x/a2"));
  EXPECT_THAT(ReadAll(tree), IsEmpty());
  Touch(In("x/a2/inner/f"));
  Touch(In("x/a2/g"));
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("x/a2/inner/f"), In("x/a2/g")));
}

TEST_F(DirectoryWatchTreeTest, FolderMovedOutIsNoLongerWatched) {
  MakeFolder(In("a"));
  MakeFolder(In("a/inner"));
  MakeFolder(In("b"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());
  // Root, a, a/inner and b.
  ASSERT_EQ(tree.watch_count(), 4u);

  Move(In("a"), Out("a"));
  Touch(In("next"));
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("next")));
  // Moving a out drops its watch and the one for a/inner with it: 4 becomes 2.
  EXPECT_EQ(tree.watch_count(), 2u);

  // Nothing follows this departure but the folder's own news of its move.
  Move(In("b"), Out("b"));
  EXPECT_THAT(ReadAll(tree), IsEmpty());
  EXPECT_EQ(tree.watch_count(), 1u);

  Touch(Out("a/f"));
  Touch(Out("a/inner/f"));
  Touch(Out("b/f"));
  // None of the folders moved out reports anything any more.
  EXPECT_THAT(ReadAll(tree), IsEmpty());
}

TEST_F(DirectoryWatchTreeTest, FolderMovedInFromOutsideIsWatchedButItsContentIsOld) {
  MakeFolder(Out("in"));
  MakeFolder(Out("in/inner"));
  Touch(Out("in/old"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());
  Move(Out("in"), In("in"));
  // A folder moved in from outside has its old file skipped, but it and its subfolder are watched
  // from then on.
  EXPECT_THAT(ReadAll(tree), IsEmpty());
  Touch(In("in/new"));
  Touch(In("in/inner/new"));
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("in/new"), In("in/inner/new")));
}

TEST_F(DirectoryWatchTreeTest, LinksToFoldersAreFollowedAtTheRootOnly) {
  ASSERT_EQ(symlink(outside_.c_str(), In("link-out").c_str()), 0);
  std::string root_link = temp_.Child("root-link");
  ASSERT_EQ(symlink(root_.c_str(), root_link.c_str()), 0);
  DirectoryWatchTree tree(root_link, &inotify_);
  ASSERT_TRUE(tree.Start());
  // The root is given as a link and followed. link-out inside the tree is not followed as a
  // folder, so only one watch exists.
  EXPECT_EQ(tree.watch_count(), 1u);
  Touch(Out("f"));
  Touch(In("g"));
  // Paths are spelled through the link the tree was given, and a file in the folder link-out
  // points to is not reported.
  EXPECT_THAT(ReadAll(tree), ElementsAre(root_link + "/g"));
}

TEST_F(DirectoryWatchTreeTest, NamesAndPathsOfAnyLength) {
  const std::string long_name(NAME_MAX, 'n');
  // The name is NAME_MAX - 12 characters plus the 12 of ".StormReplay", exactly NAME_MAX in all.
  const std::string file_name = std::string(NAME_MAX - 12, 'f') + ".StormReplay";
  // Deeper than a path can be named in one call.
  const int depth = PATH_MAX / NAME_MAX + 2;
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string relative;
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, long_name.c_str(), 0700), 0);
    int next = openat(fd, long_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    relative += (relative.empty() ? "" : "/") + long_name;
  }
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());
  // One watch for the root plus one per level.
  EXPECT_EQ(tree.watch_count(), static_cast<size_t>(depth) + 1);

  // Opening with O_CREAT and closing again leaves an empty file of the long name in the deepest
  // folder.
  close(openat(fd, file_name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  ASSERT_EQ(mkdirat(fd, "late", 0700), 0);
  int late = openat(fd, "late", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  close(openat(late, file_name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  close(late);
  close(fd);
  const std::string deep = In(relative);
  // Proves the reported paths are longer than any single system call could take whole.
  ASSERT_GT(deep.size(), static_cast<size_t>(PATH_MAX));
  EXPECT_THAT(ReadAll(tree), ElementsAre(deep + "/" + file_name, deep + "/late/" + file_name));
}

TEST_F(DirectoryWatchTreeTest, RunningOutOfWatchesAtStartWatchesNothing) {
  MakeFolder(In("a"));
  MakeFolder(In("a/b"));
  // Three folders need three watches, so with two allowed Start must fail and take back the
  // watches it had already placed.
  inotify_.set_limit(2);
  DirectoryWatchTree tree(root_, &inotify_);
  EXPECT_FALSE(tree.Start());
  EXPECT_EQ(tree.watch_count(), 0u);
  EXPECT_EQ(inotify_.live(), 0u);

  inotify_.set_limit(3);
  DirectoryWatchTree enough(root_, &inotify_);
  EXPECT_TRUE(enough.Start());
  EXPECT_EQ(enough.watch_count(), 3u);
}

TEST_F(DirectoryWatchTreeTest, RunningOutOfWatchesLaterStillReportsWhatANewFolderHolds) {
  // The root's watch uses the whole limit, so no new folder can get a watch.
  inotify_.set_limit(1);
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());
  MakeFolder(In("new"));
  MakeFolder(In("new/deeper"));
  Touch(In("new/f"));
  Touch(In("new/deeper/g"));
  // Without watches the new folders are still listed, so what they hold when listed is reported.
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("new/f"), In("new/deeper/g")));
  // The refusal is logged with the path of the folder that could not be watched.
  EXPECT_THAT(ReadFile(logging::GetLogFilePath()), ::testing::HasSubstr(In("new")));
  // The root's own watch is unaffected.
  Touch(In("h"));
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("h")));
}

TEST_F(DirectoryWatchTreeTest, AfterLostEventsTheTreeIsWalkedAgain) {
  int max_events = 0;
  {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    limit >> max_events;
  }
  // A value of 0 means the limit could not be read; a limit above 131072 would make flooding the
  // queue take too long.
  if (max_events <= 0 || max_events > (1 << 17)) {
    GTEST_SKIP() << "event queue limit " << max_events << " is out of reach";
  }
  MakeFolder(In("flood"));
  MakeFolder(In("old"));
  MakeFolder(In("leaving"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());

  int flood = open(In("flood").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(flood, 0);
  // For a limit of 16384 this gives 8200 rounds, about 16400 events, which overflows the queue.
  const int rounds = max_events / 2 + 8;  // two events a round
  for (int i = 0; i < rounds; ++i) {
    int file = openat(flood, "x", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    close(file);
    ASSERT_EQ(unlinkat(flood, "x", 0), 0);
  }
  close(flood);
  // None of these events fits into the full queue.
  MakeFolder(In("late"));
  Touch(In("late/f"));
  Move(In("old"), In("renamed"));
  Move(In("leaving"), Out("leaving"));

  std::vector<std::string> added = ReadAll(tree);
  // After the overflow the tree is walked again: late/f, whose events were lost, is found exactly
  // once. flood/x may show up anywhere from zero times to once per round.
  EXPECT_EQ(std::count(added.begin(), added.end(), In("late/f")), 1);
  EXPECT_LE(std::count(added.begin(), added.end(), In("flood/x")), rounds);
  // The walk keeps a watch for the new "late" and the renamed "old" and drops the one for
  // "leaving".
  EXPECT_EQ(tree.watch_count(), 4u);  // root, flood, late, renamed

  Touch(In("late/g"));
  Touch(In("renamed/h"));
  Touch(Out("leaving/i"));
  Touch(In("flood/after"));
  // The rebuilt watches report new files, and the folder that left reports nothing.
  EXPECT_THAT(ReadAll(tree), ElementsAre(In("late/g"), In("renamed/h"), In("flood/after")));
}

TEST_F(DirectoryWatchTreeTest, RootDeletedOrMovedEndsReporting) {
  // Each pass reuses the names "watched" and "moved". That works because the first pass removes
  // its root and the second removes the moved folder at its end.
  for (bool delete_root : {true, false}) {
    SCOPED_TRACE(delete_root ? "deleted" : "moved");
    std::string root = temp_.Child("watched");
    MakeFolder(root);
    // Uses the plain InotifyInstance, with no limit or hook.
    InotifyInstance inotify;
    DirectoryWatchTree tree(root, &inotify);
    ASSERT_TRUE(tree.Start());
    std::string moved = temp_.Child("moved");
    if (delete_root) {
      ASSERT_EQ(rmdir(root.c_str()), 0);
    } else {
      Move(root, moved);
    }
    EXPECT_THAT(ReadAll(tree), IsEmpty());
    // Losing the root stops the tree and leaves it with no watches.
    EXPECT_TRUE(tree.stopped());
    EXPECT_EQ(tree.watch_count(), 0u);
    if (!delete_root) {
      Touch(moved + "/f");
      // A stopped tree reports nothing from the moved folder.
      EXPECT_THAT(ReadAll(tree), IsEmpty());
      testing_support::RemoveTree(moved);
    }
  }
}

void Append(const std::string& path, const std::string& more) {
  std::ofstream out(path, std::ios::app);
  out << more;
  // The stream is checked for errors only after the write.
  ASSERT_TRUE(out.good()) << path;
}

// A file closed after writing is told apart from an added one, once for all
// the closes a pass reads: a writer in pieces, a new file once its writer
// closes it. Opening for reading only, deleting, renaming and folders tell
// nothing.
TEST_F(DirectoryWatchTreeTest, FilesClosedAfterWritingAreToldApartOncePerPass) {
  MakeFolder(In("sub"));
  Touch(In("sub/pieces"));
  Touch(In("read"));
  Touch(In("doomed"));
  DirectoryWatchTree tree(root_, &inotify_);
  ASSERT_TRUE(tree.Start());

  for (int piece = 0; piece < 3; ++piece) Append(In("sub/pieces"), "piece");
  Touch(In("new"));
  EXPECT_EQ("replay", ReadFile(In("read")));
  ASSERT_EQ(unlink(In("doomed").c_str()), 0);
  Move(In("read"), In("renamed"));
  MakeFolder(In("folder"));
  std::vector<std::string> added;
  std::vector<std::string> written;
  // Loops until a call adds nothing to either list, as ReadAll does for one list.
  for (;;) {
    const size_t before = added.size() + written.size();
    ASSERT_TRUE(tree.ReadEvents(&added, &written));
    if (added.size() + written.size() == before) break;
  }
  EXPECT_THAT(added, ElementsAre(In("new")));
  // Three appends to sub/pieces give one entry in this pass, and "new" is told both as added and
  // as written. Reading, deleting, renaming and making a folder give nothing.
  EXPECT_THAT(written, ElementsAre(In("sub/pieces"), In("new")));
}

// ---------------------------------------------------------------------------
// The watcher itself, with its own thread.

constexpr auto kDeadline = std::chrono::seconds(20);

// Records every call; the test waits on it, never on a clock.
class RecordingDelegate final : public ReadDirectoryChangesDelegate {
 public:
  // Each call is stored both under its kind and in calls_ under one lock, so calls() keeps the
  // order of the two kinds relative to each other.
  void OnFileChanged(const std::string& path) override { Record(&paths_, path, path); }
  void OnFileWritten(const std::string& path) override {
    Record(&written_, path, "written: " + path);
  }

  // True once `path` has been reported (false after a generous deadline).
  bool WaitFor(const std::string& path) { return WaitIn(paths_, path); }
  bool WaitForWritten(const std::string& path) { return WaitIn(written_, path); }

  std::vector<std::string> paths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }
  // Both kinds of call in their order, the written files marked "written: ".
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::set<std::thread::id> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  void Record(std::vector<std::string>* kind, const std::string& path, const std::string& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    kind->push_back(path);
    calls_.push_back(call);
    // Records which thread made each call, so tests can check that every call came from one thread
    // and not the test's own.
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  bool WaitIn(const std::vector<std::string>& kind, const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked under the lock before each sleep, so a path recorded before the
    // wait began still counts.
    return changed_.wait_for(
        lock, kDeadline, [&] { return std::find(kind.begin(), kind.end(), path) != kind.end(); });
  }

  std::vector<std::string> paths_;
  std::vector<std::string> written_;
  std::vector<std::string> calls_;
  std::set<std::thread::id> threads_;
};

class DirectoryWatcherTest : public ::testing::Test {
 public:
  // Public so the free function WatcherInACall can reach the root.
  const std::string& root() const { return root_; }

 protected:
  void SetUp() override {
    root_ = temp_.Child("root");
    MakeFolder(root_);
  }
  std::string In(const std::string& relative) const { return root_ + "/" + relative; }

  // Events of one folder tree arrive in order, so once a file created last
  // is reported, everything before it has been.
  std::vector<std::string> PathsUpToSentinel() {
    const std::string sentinel = In("sentinel");
    Touch(sentinel);
    // Returns the recorded paths without the sentinel, and fails if anything came after it.
    EXPECT_TRUE(delegate_.WaitFor(sentinel));
    std::vector<std::string> paths = delegate_.paths();
    EXPECT_EQ(paths.back(), sentinel);
    paths.pop_back();
    return paths;
  }

  TempDir temp_;
  std::string root_;
  RecordingDelegate delegate_;
};

TEST_F(DirectoryWatcherTest, ReportsAddedFilesInOrderOnItsOwnThread) {
  MakeFolder(In("account"));
  MakeFolder(In("account/Replays"));
  ReadDirectoryChangesNotifyer watcher(&delegate_);
  ASSERT_TRUE(watcher.AddDirectory(root_));
  const std::string names[] = {In("a.txt"), In("account/Replays/Garden Terror (12).StormReplay"),
                               In("account/Ré 試合 — x.StormReplay")};
  for (const std::string& name : names) Touch(name);
  // The name with non-ASCII letters and a dash is reported byte for byte as created.
  EXPECT_THAT(PathsUpToSentinel(), ElementsAre(names[0], names[1], names[2]));
  std::set<std::thread::id> threads = delegate_.threads();
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST_F(DirectoryWatcherTest, ChangesThatAddNoFileAreNotReported) {
  Touch(In("old-name"));
  Touch(In("doomed"));
  Touch(In("changed"));
  ReadDirectoryChangesNotifyer watcher(&delegate_);
  ASSERT_TRUE(watcher.AddDirectory(root_));
  Move(In("old-name"), In("new-name"));
  ASSERT_EQ(unlink(In("doomed").c_str()), 0);
  // Rewriting an existing file goes to OnFileWritten at most, so paths stays empty.
  WriteFile(In("changed"), "new content");
  MakeFolder(In("folder"));
  EXPECT_THAT(PathsUpToSentinel(), IsEmpty());
}

// The delegate hears of a written file on the watcher's thread, after the
// addition of a new one.
TEST_F(DirectoryWatcherTest, WrittenFilesAreToldOnTheSameThreadAfterTheirAddition) {
  Touch(In("old"));
  ReadDirectoryChangesNotifyer watcher(&delegate_);
  ASSERT_TRUE(watcher.AddDirectory(root_));
  Append(In("old"), "more");
  ASSERT_TRUE(delegate_.WaitForWritten(In("old")));
  Touch(In("new"));
  ASSERT_TRUE(delegate_.WaitForWritten(In("new")));
  // The append to "old" gives only a written call. "new" gets its addition first and then its
  // written call.
  EXPECT_THAT(delegate_.calls(),
              ElementsAre("written: " + In("old"), In("new"), "written: " + In("new")));
  EXPECT_EQ(delegate_.threads().size(), 1u);
  EXPECT_EQ(delegate_.threads().count(std::this_thread::get_id()), 0u);
}

TEST_F(DirectoryWatcherTest, FilesOfNewFoldersAreReportedExactlyOnce) {
  ReadDirectoryChangesNotifyer watcher(&delegate_);
  ASSERT_TRUE(watcher.AddDirectory(root_));
  // The watcher races the writer here: each file lands before or after its
  // folder is watched, and must be reported once either way.
  std::vector<std::string> expected;
  // Twenty folders, each made along with a subfolder and two files, give the race many chances to
  // fall either way.
  for (int i = 0; i < 20; ++i) {
    std::string folder = In("new" + std::to_string(i));
    MakeFolder(folder);
    MakeFolder(folder + "/deep");
    Touch(folder + "/deep/f");
    Touch(folder + "/g");
    expected.push_back(folder + "/deep/f");
    expected.push_back(folder + "/g");
  }
  std::vector<std::string> paths = PathsUpToSentinel();
  std::sort(paths.begin(), paths.end());
  std::sort(expected.begin(), expected.end());
  // Sorted, because the folders' watches race each other; duplicates or gaps still make this fail.
  EXPECT_EQ(paths, expected);
}

TEST_F(DirectoryWatcherTest, FolderMovedOutIsNoLongerReported) {
  MakeFolder(In("sub"));
  std::string outside = temp_.Child("outside");
  ReadDirectoryChangesNotifyer watcher(&delegate_);
  ASSERT_TRUE(watcher.AddDirectory(root_));
  // The folder takes the name "outside" in the temporary folder, beyond the watched root.
  Move(In("sub"), outside);
  Touch(outside + "/f");
  EXPECT_THAT(PathsUpToSentinel(), IsEmpty());
}

TEST_F(DirectoryWatcherTest, AddDirectoryRefusesWhatCannotBeWatchedAndLeavesNoTrace) {
  ReadDirectoryChangesNotifyer watcher(&delegate_);
  Touch(temp_.Child("a-file"));
  for (const std::string& path : {std::string(), temp_.Child("missing"), temp_.Child("a-file")}) {
    EXPECT_FALSE(watcher.AddDirectory(path)) << path;
  }
  // After three refusals the same watcher still takes a good folder and reports from it.
  ASSERT_TRUE(watcher.AddDirectory(root_));
  Touch(In("a"));
  EXPECT_THAT(PathsUpToSentinel(), ElementsAre(In("a")));
}

TEST_F(DirectoryWatcherTest, OneWatcherServesSeveralFolders) {
  std::string second = temp_.Child("second");
  MakeFolder(second);
  ReadDirectoryChangesNotifyer watcher(&delegate_);
  ASSERT_TRUE(watcher.AddDirectory(root_));
  ASSERT_TRUE(watcher.AddDirectory(second));
  Touch(second + "/y");
  Touch(In("x"));
  // Waited for first, because the sentinel is created under root and orders only root's events.
  ASSERT_TRUE(delegate_.WaitFor(second + "/y"));
  EXPECT_THAT(PathsUpToSentinel(), ::testing::UnorderedElementsAre(In("x"), second + "/y"));
}

// Passes if watching without a delegate neither crashes nor hangs when the watcher is destroyed.
TEST_F(DirectoryWatcherTest, WatcherWithoutDelegateWatchesAndStops) {
  ReadDirectoryChangesNotifyer watcher(nullptr);
  ASSERT_TRUE(watcher.AddDirectory(root_));
  MakeFolder(In("sub"));
  Touch(In("sub/f"));
  Touch(In("g"));
}

TEST_F(DirectoryWatcherTest, DestroyingWithoutAFolderOrWhileIdleReturns) {
  { ReadDirectoryChangesNotifyer never_started(&delegate_); }
  {
    ReadDirectoryChangesNotifyer idle(&delegate_);
    ASSERT_TRUE(idle.AddDirectory(root_));
  }
  {
    ReadDirectoryChangesNotifyer busy(&delegate_);
    ASSERT_TRUE(busy.AddDirectory(root_));
    // Only empty folders are made, so nothing is reported even if the destructor runs mid-pass.
    for (int i = 0; i < 50; ++i) MakeFolder(In("sub" + std::to_string(i)));
  }
  EXPECT_THAT(delegate_.paths(), IsEmpty());
}

// Blocks in its first call until its own stop flag is set, as a delegate
// waiting for a file to be released does.
class BlockingDelegate final : public ReadDirectoryChangesDelegate {
 public:
  void OnFileChanged(const std::string&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++calls_;
    entered_ = true;
    changed_.notify_all();
    // Only the first call blocks. After Stop, stop_ stays true and later calls go straight
    // through.
    changed_.wait(lock, [this] { return stop_; });
    returned_ = true;
    changed_.notify_all();
  }
  bool WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [this] { return entered_; });
  }
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }
  bool returned() {
    std::lock_guard<std::mutex> lock(mutex_);
    return returned_;
  }
  bool WaitUntilReturned() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kDeadline, [this] { return returned_; });
  }
  int calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool stop_ = false;
  bool returned_ = false;
  int calls_ = 0;
};

// A watcher whose delegate is inside its call for "a" ("b" waits).
std::unique_ptr<ReadDirectoryChangesNotifyer> WatcherInACall(DirectoryWatcherTest* test,
                                                             BlockingDelegate* delegate) {
  // Touches "a" and "b". The delegate blocks in the call for "a", so "b" is still queued when this
  // returns, and both destruction tests can check that it is never delivered.
  auto watcher = std::make_unique<ReadDirectoryChangesNotifyer>(delegate);
  // EXPECT, not ASSERT: ASSERT can only be used in a function returning void.
  EXPECT_TRUE(watcher->AddDirectory(test->root()));
  Touch(test->root() + "/a");
  Touch(test->root() + "/b");
  EXPECT_TRUE(delegate->WaitUntilEntered());
  return watcher;
}

// Whether the thread `tid` of this process sleeps in a futex wait (where a
// condition variable's wait puts it). Where the system does not tell (the
// file cannot be opened), the answer is yes: the test then checks less, but
// never fails a sound watcher.
bool SleepsInFutexWait(pid_t tid) {
  // The first field of this file is the number of the system call the thread is blocked in. For a
  // running thread it holds a word, so reading a number fails and the answer is no.
  std::ifstream syscall_file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  if (!syscall_file) return true;
  long number = -1;
  return static_cast<bool>(syscall_file >> number) && number == SYS_futex;
}

// The destroyer is seen asleep inside the destructor, not yet returned,
// while the delegate is still in its call; only then is the call let go.
TEST_F(DirectoryWatcherTest, DestroyingWaitsForTheDelegateCallInProgress) {
  BlockingDelegate delegate;
  auto watcher = WatcherInACall(this, &delegate);

  std::atomic<pid_t> destroyer_tid{0};
  std::atomic<bool> destroyed{false};
  bool returned_when_destroyed = false;
  std::thread destroyer([&] {
    // The /proc task files are named by the kernel thread id, which only the gettid system call
    // gives.
    destroyer_tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
    watcher.reset();
    returned_when_destroyed = delegate.returned();
    destroyed.store(true);
  });
  const auto give_up = std::chrono::steady_clock::now() + kDeadline;
  // Polls until the destroyer is seen asleep in a futex wait, has returned, or the deadline
  // passes.
  while (!destroyed.load() && std::chrono::steady_clock::now() < give_up &&
         (destroyer_tid.load() == 0 || !SleepsInFutexWait(destroyer_tid.load()))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(destroyed.load()) << "the destructor returned with the delegate still in its call";
  delegate.Stop();
  destroyer.join();
  // The destructor returned only after the delegate's call had ended.
  EXPECT_TRUE(returned_when_destroyed);
}

// A delegate that never returns (a file whose open waits for ever) does not
// hold the one who stops the watcher past the limit, and is called no more
// once it returns.
TEST_F(DirectoryWatcherTest, DestroyingDoesNotWaitForeverForAStuckDelegate) {
  BlockingDelegate delegate;
  auto watcher = WatcherInACall(this, &delegate);

  std::mutex mutex;
  std::condition_variable changed;
  bool destroyed = false;
  std::thread destroyer([&] {
    watcher.reset();
    std::lock_guard<std::mutex> lock(mutex);
    destroyed = true;
    changed.notify_all();
  });
  bool returned_in_time = false;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The destroyer must return within kDeadline while the delegate is still blocked.
    returned_in_time = changed.wait_for(lock, kDeadline, [&] { return destroyed; });
  }
  EXPECT_FALSE(delegate.returned());
  // Lets the stuck call end (and with it a destroyer still waiting).
  delegate.Stop();
  destroyer.join();
  EXPECT_TRUE(returned_in_time);
  EXPECT_TRUE(delegate.WaitUntilReturned());
  // Only the call for "a" was made: "b" is never delivered once the blocked call returns.
  EXPECT_EQ(1, delegate.calls());
}

}  // namespace
}  // namespace zelvo
