/*
 * Drives ExtractReplayMembers against archives that the replay fixture writer builds in a
 * temporary folder. The tests check which member copies land in the work folder, the order in
 * which they are reported, and where a failure stops the copying. SetUp places the archive at
 * `archive_` and makes `folder_` fresh for each test. The `written` vector gathers the paths
 * copied so far and is compared against Copy(name). The cases cover member sets, large and damaged
 * members, input that is no archive, a missing target folder, links and stale copies already
 * present, and a read-only replay.
 */
#include "replay_worker/replay_member_extractor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/replay/replay_worker_protocol.h"
#include "tests/app/replay/replay_archive_writer.h"
#include "tests/app/replay/versioned_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

class ExtractReplayMembersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive_ = dir_.Child("game.StormReplay");
    folder_ = dir_.Child("work");
    // mkdir must succeed here, because a missing target folder is a failure case of its own
    // (AMissingFolderFails).
    ASSERT_EQ(0, mkdir(folder_.c_str(), 0700));
  }

  // Gives the path where a member's copy is expected: the work folder joined with the member's
  // bare name, in the form ExtractReplayMembers reports in `written`.
  std::string Copy(const std::string& name) const { return folder_ + "/" + name; }

  TempDir dir_;
  std::string archive_;
  std::string folder_;
};

TEST_F(ExtractReplayMembersTest, CopiesTheFourMembersInOrder) {
  const replay_fixture::Members members =
      replay_fixture::StandardMembers(replay_fixture::DetailsFixture().Encode());
  replay_fixture::WriteReplayArchive(archive_, "header", members);
  std::vector<std::string> written;
  ASSERT_EQ(0u, ExtractReplayMembers(archive_, folder_, kAllReplayMembers, &written));
  ASSERT_EQ(4u, written.size());
  // `written` follows kReplayMemberNames order, and each copy holds the bytes the fixture gave the
  // member at the same index of StandardMembers.
  for (size_t i = 0; i < kReplayMemberCount; ++i) {
    EXPECT_EQ(Copy(kReplayMemberNames[i]), written[i]);
    EXPECT_EQ(members[i].second, ReadFile(written[i])) << kReplayMemberNames[i];
  }
}

// A game with computer players reads only its details: the rest are never
// decompressed, yet a replay lacking one still fails as a whole one would.
TEST_F(ExtractReplayMembersTest, CopiesOnlyTheMembersAskedFor) {
  const replay_fixture::Members members =
      replay_fixture::StandardMembers(replay_fixture::DetailsFixture().Encode());
  replay_fixture::WriteReplayArchive(archive_, "header", members);
  const struct {
    ReplayMemberSet asked;
    std::vector<std::string> copied;
  } cases[] = {
      {kReplayDetailsMember, {"replay.details"}},
      {kHumanGameMembers,
       {"replay.server.battlelobby", "replay.initData", "replay.resumable.events"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    // Clears the copies left by the previous case, so the folder count below sees only this case's
    // files. Unlinking a name that is absent simply fails and is ignored.
    for (const char* name : kReplayMemberNames) unlink(Copy(name).c_str());
    std::vector<std::string> written;
    ASSERT_EQ(0u, ExtractReplayMembers(archive_, folder_, c.asked, &written));
    std::vector<std::string> expected;
    for (const std::string& name : c.copied) expected.push_back(Copy(name));
    EXPECT_EQ(expected, written);
    // The folder holding exactly c.copied.size() names shows that no member outside the asked set
    // was written.
    EXPECT_EQ(c.copied.size(), testing_support::FolderNames(folder_).size());
  }

  replay_fixture::Members without_events = members;
  // pop_back drops the last of the standard members. Asking for only the details must still return
  // non-zero.
  without_events.pop_back();
  replay_fixture::WriteReplayArchive(archive_, "header", without_events);
  std::vector<std::string> written;
  EXPECT_NE(0u, ExtractReplayMembers(archive_, folder_, kReplayDetailsMember, &written));
}

TEST_F(ExtractReplayMembersTest, CopiesLargeMembersWhole) {
  std::string large;
  // Builds 300000 bytes from a multiply-and-shift pattern: large and not uniform, so a copy that
  // stopped after a first chunk, or repeated one, would not match.
  for (uint32_t i = 0; i < 300000; ++i) large += static_cast<char>((i * 7919u) >> 3);
  replay_fixture::Members members = replay_fixture::StandardMembers("details");
  // Index 1 is the member read back below as replay.server.battlelobby.
  members[1].second = large;
  replay_fixture::WriteReplayArchive(archive_, "header", members);
  std::vector<std::string> written;
  ASSERT_EQ(0u, ExtractReplayMembers(archive_, folder_, kAllReplayMembers, &written));
  EXPECT_EQ(large, ReadFile(Copy("replay.server.battlelobby")));
}

TEST_F(ExtractReplayMembersTest, AMissingMemberFailsAfterTheOnesBeforeIt) {
  replay_fixture::Members members = replay_fixture::StandardMembers("details");
  members.erase(members.begin() + 1);  // no battle lobby
  replay_fixture::WriteReplayArchive(archive_, "header", members);
  std::vector<std::string> written;
  // With the second member gone, only replay.details is copied before the failure, so exactly one
  // path is reported.
  EXPECT_NE(0u, ExtractReplayMembers(archive_, folder_, kAllReplayMembers, &written));
  ASSERT_EQ(1u, written.size());
  EXPECT_EQ(Copy("replay.details"), written[0]);
  EXPECT_EQ("details", ReadFile(written[0]));
  // access failing shows replay.initData was never created, so no member after the missing one is
  // attempted.
  EXPECT_NE(0, access(Copy("replay.initData").c_str(), F_OK));
}

TEST_F(ExtractReplayMembersTest, WhatIsNoArchiveFails) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"text", "this is not an archive at all, just some text"},
      {"empty", ""},
      {"a user-data block and nothing after it", std::string("MPQ\x1b", 4) + std::string(60, '\0')},
  };
  // Each case overwrites the same archive path, and none may report any copied member.
  for (const auto& c : cases) {
    testing_support::WriteFile(archive_, c.bytes);
    std::vector<std::string> written;
    EXPECT_NE(0u, ExtractReplayMembers(archive_, folder_, kAllReplayMembers, &written)) << c.what;
    EXPECT_TRUE(written.empty()) << c.what;
  }
  std::vector<std::string> written;
  // An archive path that does not exist must also fail, not succeed with nothing copied.
  EXPECT_NE(0u, ExtractReplayMembers(dir_.Child("missing.StormReplay"), folder_, kAllReplayMembers,
                                     &written));
}

TEST_F(ExtractReplayMembersTest, AMissingFolderFails) {
  replay_fixture::WriteReplayArchive(archive_, "header", replay_fixture::StandardMembers("d"));
  std::vector<std::string> written;
  // The archive is valid and only the destination folder is absent, so the failure comes from the
  // folder.
  EXPECT_NE(0u, ExtractReplayMembers(archive_, dir_.Child("no-such-folder"), kAllReplayMembers,
                                     &written));
}

TEST_F(ExtractReplayMembersTest, ReplacesCopiesAndNeverWritesThroughALink) {
  replay_fixture::WriteReplayArchive(archive_, "header", replay_fixture::StandardMembers("new"));
  const std::string victim = dir_.Child("victim");
  testing_support::WriteFile(victim, "precious");
  // replay.details starts as a symlink to a file outside the work folder, so the extractor must
  // replace the link itself rather than open through it.
  ASSERT_EQ(0, symlink(victim.c_str(), Copy("replay.details").c_str()));
  // This stale copy is longer than the new contents, so a copy written over it without truncating
  // would keep its tail, and the exact comparison below would catch that.
  testing_support::WriteFile(Copy("replay.initData"), "a much longer stale copy");

  std::vector<std::string> written;
  ASSERT_EQ(0u, ExtractReplayMembers(archive_, folder_, kAllReplayMembers, &written));
  EXPECT_EQ("precious", ReadFile(victim));
  struct stat st;
  // lstat, not stat, inspects the entry itself: a regular file must now stand where the link was.
  ASSERT_EQ(0, lstat(Copy("replay.details").c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ("new", ReadFile(Copy("replay.details")));
  EXPECT_EQ("init data", ReadFile(Copy("replay.initData")));
}

// A replay the user may only read is still parsed: the archive is opened
// read-only.
TEST_F(ExtractReplayMembersTest, AReadOnlyReplayIsRead) {
  replay_fixture::WriteReplayArchive(archive_, "header", replay_fixture::StandardMembers("d"));
  // Mode 0444 gives no write permission to anyone.
  ASSERT_EQ(0, chmod(archive_.c_str(), 0444));
  const std::string before = ReadFile(archive_);
  std::vector<std::string> written;
  EXPECT_EQ(0u, ExtractReplayMembers(archive_, folder_, kAllReplayMembers, &written));
  // Unchanged bytes and mode show that extraction neither rewrote the archive nor changed its
  // permissions.
  EXPECT_EQ(before, ReadFile(archive_));
  struct stat st;
  ASSERT_EQ(0, stat(archive_.c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 0777);
}

// Damage inside a compressed member must fail the copy instead of leaving a
// cut one that reads as success.
TEST_F(ExtractReplayMembersTest, ADamagedMemberFails) {
  std::string text;
  // Builds numbered lines until the text reaches at least 200000 bytes, making the lobby large
  // enough that the overwritten range below falls inside it.
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i * 37) + "\n";
  replay_fixture::Members members = replay_fixture::StandardMembers("details");
  members[1].second = text;
  replay_fixture::WriteReplayArchive(archive_, "header", members);
  std::string bytes = ReadFile(archive_);
  // The lobby's compressed sectors lie right after the small details member.
  for (size_t i = 0x400 + 0x200; i < 0x400 + 0x1200; ++i) bytes[i] = static_cast<char>(i * 13);
  testing_support::WriteFile(archive_, bytes);
  std::vector<std::string> written;
  EXPECT_NE(0u, ExtractReplayMembers(archive_, folder_, kAllReplayMembers, &written));
  // The details came out; the lobby is where it stopped.
  ASSERT_EQ(2u, written.size());
  EXPECT_EQ("details", ReadFile(written[0]));
  // Not asked for, the damaged lobby is never read.
  written.clear();
  EXPECT_EQ(0u, ExtractReplayMembers(archive_, folder_, kReplayDetailsMember, &written));
}

}  // namespace
