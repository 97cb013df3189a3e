#include "app/replay/parse_work_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/replay/replay_parser.h"
#include "app/replay/replay_worker_process.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::FolderNames;
using testing_support::TempDir;

const char kLoopingReplay[] = "damaged/HanamuraSL1_89566-bzip2-loop.StormReplay";

// The entries of `folder` whose names begin with `start`.
std::vector<std::string> NamesStarting(const std::string& folder, const std::string& start) {
  std::vector<std::string> names;
  for (const std::string& name : FolderNames(folder)) {
    if (name.rfind(start, 0) == 0) names.push_back(name);
  }
  return names;
}

// A folder as a parse leaves it: readable by the user alone, a member in it.
void MakeLeftFolder(const std::string& path) {
  ASSERT_EQ(0, mkdir(path.c_str(), 0700)) << path;
  testing_support::WriteFile(path + "/replay.details", "details");
  testing_support::WriteFile(path + "/replay.initData", "");
}

// The program ends while a read is still in its worker (the archive library
// loops on this replay): the read's work folder goes before the end, and
// the read, failed for the end and not for its file, is not called damaged.
TEST(ParseWorkFolderTest, AReadStillInItsWorkerLeavesNothingWhenTheProgramEnds) {
  TempDir temp;
  testing_support::ScopedEnvVar temp_var("TMPDIR", temp.path());
  const std::string replay = testing_support::SharedReplaysDir() + "/" + kLoopingReplay;
  // The end closes the work folders for the rest of the process: it runs in
  // a child process of its own (a fresh one: this one may have threads),
  // which ends as the program would and says by its status what it found.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Long enough that the read is still in its worker at the end.
        SetReplayWorkerTimeLimit(std::chrono::seconds(60));
        const auto abandon = std::make_shared<std::atomic<bool>>(false);
        int result = -1;
        std::thread read([replay, abandon, &result] {
          const ScopedReplayAbandonFlag abandoned(abandon);
          ReplayInfo info;
          result = ParseReplay(replay, &info);
        });
        const auto start = std::chrono::steady_clock::now();
        // The worker has copied the details and loops on the next member.
        const auto copied = [&temp] {
          const std::vector<std::string> names = NamesStarting(temp.path(), "HanamuraSL1_89566");
          struct stat st;
          return !names.empty() &&
                 stat(temp.Child(names[0] + "/replay.details").c_str(), &st) == 0 && st.st_size > 0;
        };
        while (!copied()) {
          if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) std::_Exit(2);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        RemoveParseWorkFoldersInUse();
        // Gone at once, while the read is still in its worker.
        if (!FolderNames(temp.path()).empty()) std::_Exit(3);
        // Nothing is made any more, however long the program takes to end.
        const ParseWorkFolder late(temp.path(), "late.StormReplay");
        if (late.made()) std::_Exit(4);
        // The read's worker is stopped, as quitting stops it.
        abandon->store(true);
        read.join();
        std::_Exit(result == kReplayWorkFolderUnusable ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

// A start removes what parses of programs no longer running left in the
// temporary folder, and only that: never a folder a running parse holds,
// nor one that is not provably such a leftover.
TEST(ParseWorkFolderTest, AStartRemovesOnlyWhatEndedParsesLeft) {
  TempDir temp;
  const std::string digest = "627cc3cade3ea5287e3b240ca94e7e0d";

  // Left by a program that ended in the middle of a parse: nothing holds it.
  MakeLeftFolder(temp.Child("ended.StormReplay_Xy34Zw"));
  // Left under the name a parse gives its folder once the digest is known.
  MakeLeftFolder(temp.Child("renamed.StormReplay_" + digest));

  // Held by a parse still running (this process's).
  ParseWorkFolder running(temp.path(), "running.StormReplay");
  ASSERT_TRUE(running.made());
  testing_support::WriteFile(running.folder() + "/replay.details", "details");

  // Not provably a parse's leftover: each stays as it is.
  const std::vector<std::string> kept = {"extra.StormReplay_" + digest, "open.StormReplay_Ab12Cd",
                                         "link.StormReplay_Ab12Cd",     "file.StormReplay_Ab12Cd",
                                         "short.StormReplay_Ab1",       "nested.StormReplay_Ab12Cd",
                                         "theirs.StormReplay_" + digest};
  MakeLeftFolder(temp.Child(kept[0]));
  testing_support::WriteFile(temp.Child(kept[0]) + "/notes.txt", "someone's");
  MakeLeftFolder(temp.Child(kept[1]));
  ASSERT_EQ(0, chmod(temp.Child(kept[1]).c_str(), 0755));
  MakeLeftFolder(temp.Child("target"));
  ASSERT_EQ(0, symlink(temp.Child("target").c_str(), temp.Child(kept[2]).c_str()));
  testing_support::WriteFile(temp.Child(kept[3]), "a file");
  MakeLeftFolder(temp.Child(kept[4]));
  MakeLeftFolder(temp.Child(kept[5]));
  ASSERT_EQ(0, mkdir((temp.Child(kept[5]) + "/replay.details.d").c_str(), 0700));
  // Another user's, where the test may make one.
  MakeLeftFolder(temp.Child(kept[6]));
  const bool other_user = chown(temp.Child(kept[6]).c_str(), 54321, 54321) == 0;

  RemoveLeftParseWorkFolders(temp.path());

  EXPECT_EQ(std::vector<std::string>{}, NamesStarting(temp.path(), "ended."));
  EXPECT_EQ(std::vector<std::string>{}, NamesStarting(temp.path(), "renamed."));
  EXPECT_EQ("details", testing_support::ReadFile(running.folder() + "/replay.details"));
  // Whole, not emptied.
  for (const std::string& name : kept) {
    if (name == kept[6] && !other_user) continue;
    struct stat st;
    EXPECT_EQ(0, lstat(temp.Child(name).c_str(), &st)) << name;
    if (name != kept[3]) {
      EXPECT_EQ("details", testing_support::ReadFile(temp.Child(name) + "/replay.details")) << name;
    }
  }
  EXPECT_EQ("someone's", testing_support::ReadFile(temp.Child(kept[0]) + "/notes.txt"));
}

// A parse's folder goes with it, whatever name it took meanwhile, and
// leaves anything else there as it is.
TEST(ParseWorkFolderTest, AFolderGoesWithItsParse) {
  TempDir temp;
  std::string renamed;
  {
    ParseWorkFolder folder(temp.path(), "a.StormReplay");
    ASSERT_TRUE(folder.made());
    struct stat st;
    ASSERT_EQ(0, stat(folder.folder().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    testing_support::WriteFile(folder.folder() + "/replay.details", "details");
    renamed = temp.Child("a.StormReplay_" + std::string(32, 'f'));
    folder.RenameTo(renamed);
    EXPECT_EQ(renamed, folder.folder());
  }
  EXPECT_EQ(std::vector<std::string>{}, FolderNames(temp.path()));
}

}  // namespace
