// The remembered replay files that could not be read: what a later start
// finds in the program folder, and what it makes of a list that is not
// right.
#include "app/replay/unreadable_replays.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/replay/replay_document.h"
#include "app/replay/replay_parser.h"
#include "foundation/directory_tree.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "tests/app/replay/replay_archive_writer.h"
#include "tests/app/replay/versioned_writer.h"
#include "tests/support/fifo_wait.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

ReplayFileStamp StampOf(const std::string& path) {
  ReplayFileStamp stamp;
  EXPECT_TRUE(StampReplayFile(path, &stamp)) << path;
  return stamp;
}

void Append(const std::string& path, const std::string& more) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << more;
  ASSERT_TRUE(out.good()) << path;
}

class UnreadableReplaysTest : public ::testing::Test {
 protected:
  void SetUp() override { base::SetExecutableDirectoryForTesting(program_.path()); }
  void TearDown() override { base::SetExecutableDirectoryForTesting(saved_); }

  // The line the list holds for the file at `path` as it is now.
  static std::string LineFor(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(0, stat(path.c_str(), &info)) << path;
    return std::to_string(info.st_size) + "\t" +
           std::to_string(static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                          info.st_mtim.tv_nsec) +
           "\t" + path + "\n";
  }

  TempDir program_;
  TempDir replays_;
  std::string saved_ = base::GetExecutableDirectory();
};

TEST_F(UnreadableReplaysTest, AFailedFileIsKeptUntilItReadsOrGoes) {
  const std::string a = replays_.Child("a.StormReplay");
  const std::string b = replays_.Child("b.StormReplay");
  WriteFile(a, "aaaa");
  WriteFile(b, "bb");
  NoteReplayReadResult(a, false);
  NoteReplayReadResult(b, false);
  NoteReplayReadResult(replays_.Child("gone.StormReplay"), false);  // no file: nothing to keep
  EXPECT_TRUE(ReplayFailedBefore(a));
  EXPECT_TRUE(ReplayFailedBefore(b));
  EXPECT_FALSE(ReplayFailedBefore(replays_.Child("gone.StormReplay")));
  EXPECT_EQ(LineFor(a) + LineFor(b), ReadFile(UnreadableReplaysFilePath()));
  // The list names the user's files: it and its folder are the user's alone.
  struct stat list {
  }, folder{};
  ASSERT_EQ(0, stat(UnreadableReplaysFilePath().c_str(), &list));
  ASSERT_EQ(0, stat(base::RemoveLastComponent(UnreadableReplaysFilePath()).c_str(), &folder));
  EXPECT_EQ(0600u, list.st_mode & 0777);
  EXPECT_EQ(0700u, folder.st_mode & 0777);

  NoteReplayReadResult(a, true);
  EXPECT_FALSE(ReplayFailedBefore(a));
  unlink(b.c_str());
  EXPECT_FALSE(ReplayFailedBefore(b));
  NoteReplayReadResult(b, false);
  EXPECT_EQ("", ReadFile(UnreadableReplaysFilePath()));
}

// The list is read on the first question; a FIFO in its place (no writer)
// holds nothing, and is read without waiting.
TEST_F(UnreadableReplaysTest, AListThatIsNoFileHoldsNothingAndIsReadWithoutWaiting) {
  const std::string a = replays_.Child("a.StormReplay");
  WriteFile(a, "aaaa");
  const std::string list = UnreadableReplaysFilePath();
  ASSERT_EQ(0u, CreateParentDirectory(list));
  ASSERT_EQ(0, mkfifo(list.c_str(), 0600));
  EXPECT_FALSE(testing_support::CallWithoutWaitingOn(list, [a] { return ReplayFailedBefore(a); }));
}

// Whatever the file holds, the lines that are right count and the others
// are passed over; nothing crashes, nothing stops the reading.
// A game without both a winner and a loser reads as a failure with no words
// of its own, yet its file is sound: it is not read last at the next start,
// and an earlier mark of it goes. A damaged file is marked.
TEST_F(UnreadableReplaysTest, AGameWithoutBothResultsIsNoUnreadableFile) {
  TempDir temp;
  testing_support::ScopedEnvVar temp_var("TMPDIR", temp.path());
  replay_fixture::DetailsFixture one_side;
  for (auto& player : one_side.players) player.result = 1;
  const std::string sound = replays_.Child("one side.StormReplay");
  replay_fixture::WriteReplayArchive(sound, replay_fixture::HeaderValue(2, 55, 4, 91418, 1813),
                                     replay_fixture::StandardMembers(one_side.Encode()));
  const std::string damaged = replays_.Child("damaged.StormReplay");
  WriteFile(damaged, "not an archive");
  NoteReplayReadResult(sound, false);  // as an earlier start marked it
  const struct {
    std::string path;
    int result;
    const char* text;
    bool failed_before;
  } cases[] = {
      {sound, kReplayWithoutBothResults, "", false},
      {damaged, kReplayArchiveUnreadable, "解析录像文件出错：2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text;
    int result = -1;
    EXPECT_FALSE(ReplayToJson(c.path, &text, &result));
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.text, text);
    NoteReplayParseResult(c.path, result, StampOf(c.path));
    EXPECT_EQ(c.failed_before, ReplayFailedBefore(c.path));
  }
}

// A parse that failed in the client's own work folder, or for want of a
// replay worker, says nothing of the file: a sound file is not marked, and
// a mark from an earlier start stays as it was.
TEST_F(UnreadableReplaysTest, AFailureOfTheClientsOwnIsNotTheFiles) {
  for (const int result : {kReplayWorkFolderUnusable, kReplayWorkerUnavailable}) {
    SCOPED_TRACE(result);
    const std::string marked = replays_.Child("marked.StormReplay");
    const std::string sound = replays_.Child("sound.StormReplay");
    WriteFile(marked, "marked before");
    WriteFile(sound, "sound");
    NoteReplayReadResult(marked, false);
    const std::string list = ReadFile(UnreadableReplaysFilePath());
    NoteReplayParseResult(sound, result, StampOf(sound));
    NoteReplayParseResult(marked, result, StampOf(marked));
    EXPECT_FALSE(ReplayFailedBefore(sound));
    EXPECT_TRUE(ReplayFailedBefore(marked));
    EXPECT_EQ(list, ReadFile(UnreadableReplaysFilePath()));
  }
}

// A replay still being written fails while it is partial: that failure is
// of a file that is no longer there once the writer goes on. A mark of it
// goes as soon as the file is seen changed, and a failure of a file that
// changed during its read is not kept at all.
TEST_F(UnreadableReplaysTest, AFailureOfAFileThatChangedSinceIsNotKept) {
  const std::string grown = replays_.Child("grown.StormReplay");
  const std::string kept = replays_.Child("kept.StormReplay");
  WriteFile(grown, "the first piece");
  WriteFile(kept, "damaged");
  NoteReplayReadResult(grown, false);
  NoteReplayReadResult(kept, false);
  Append(grown, " and the next");
  EXPECT_FALSE(ReplayFailedBefore(grown));
  EXPECT_TRUE(ReplayFailedBefore(kept));
  EXPECT_EQ(LineFor(kept), ReadFile(UnreadableReplaysFilePath()));

  // Read while a writer was at it: the read began before the last piece.
  const ReplayFileStamp read = StampOf(grown);
  Append(grown, " and the last");
  NoteReplayParseResult(grown, kReplayArchiveUnreadable, read);
  EXPECT_FALSE(ReplayFailedBefore(grown));
  // An earlier mark of it goes too.
  NoteReplayReadResult(kept, false);
  const ReplayFileStamp read_kept = StampOf(kept);
  Append(kept, " more");
  NoteReplayParseResult(kept, kReplayArchiveUnreadable, read_kept);
  EXPECT_EQ("", ReadFile(UnreadableReplaysFilePath()));
  // Read whole, a damaged file is kept as it is.
  NoteReplayParseResult(grown, kReplayArchiveUnreadable, StampOf(grown));
  EXPECT_TRUE(ReplayFailedBefore(grown));
  EXPECT_EQ(LineFor(grown), ReadFile(UnreadableReplaysFilePath()));
}

TEST_F(UnreadableReplaysTest, LinesThatAreNotRightArePassedOver) {
  const std::string a = replays_.Child("a.StormReplay");
  WriteFile(a, "aaaa");
  const std::string good = LineFor(a);
  const std::string size_off = "5" + good.substr(good.find('\t'));
  ASSERT_EQ(0, mkdir(program_.Child("config").c_str(), 0755));
  const struct {
    const char* what;
    std::string text;
    bool failed_before;
  } cases[] = {
      {"the right line", good, true},
      {"among lines that are not", "x\n\t\t\n1\t2\n-1\t2\t" + a + "\n" + good + "\t\t\t\n", true},
      {"another size", size_off, false},
      {"a number too long", "123456789012345678901" + good.substr(good.find('\t')), false},
      {"a line cut short", good.substr(0, good.size() - 1), false},
      {"binary", std::string("\0\xff\n\t", 4) + std::string(1000, '\xfe'), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    WriteFile(UnreadableReplaysFilePath(), c.text);
    // Another program folder in between, so that the file is read afresh.
    base::SetExecutableDirectoryForTesting(replays_.path());
    EXPECT_FALSE(ReplayFailedBefore(a)) << c.what;
    base::SetExecutableDirectoryForTesting(program_.path());
    EXPECT_EQ(c.failed_before, ReplayFailedBefore(a)) << c.what;
  }
}

TEST_F(UnreadableReplaysTest, TheListKeepsTheNewestThousand) {
  std::string text;
  for (size_t i = 0; i < kMaxUnreadableReplays + 5; ++i) {
    const std::string path = replays_.Child(std::to_string(i) + ".StormReplay");
    WriteFile(path, "x");
    text += LineFor(path);
  }
  ASSERT_EQ(0, mkdir(program_.Child("config").c_str(), 0755));
  WriteFile(UnreadableReplaysFilePath(), text);
  EXPECT_FALSE(ReplayFailedBefore(replays_.Child("0.StormReplay")));
  EXPECT_FALSE(ReplayFailedBefore(replays_.Child("4.StormReplay")));
  EXPECT_TRUE(ReplayFailedBefore(replays_.Child("5.StormReplay")));
  EXPECT_TRUE(ReplayFailedBefore(
      replays_.Child(std::to_string(kMaxUnreadableReplays + 4) + ".StormReplay")));
}

}  // namespace
