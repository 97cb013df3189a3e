#include "app/replay/replay_worker_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

class ReplayWorkerProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_)); }
  void TearDown() override {
    for (int& end : ends_) {
      if (end >= 0) close(end);
    }
  }

  void CloseSender() {
    close(ends_[0]);
    ends_[0] = -1;
  }

  int ends_[2] = {-1, -1};
};

TEST_F(ReplayWorkerProtocolTest, RequestsAndRepliesArriveAsSent) {
  const ReplayWorkerRequest sent = {"/replays/录像 1\n.StormReplay", "/tmp/work",
                                    kHumanGameMembers};
  ASSERT_TRUE(SendReplayWorkerRequest(ends_[0], sent));
  ASSERT_TRUE(SendReplayWorkerReply(ends_[0], 1392));
  ReplayWorkerRequest request;
  ASSERT_EQ(WorkerReceive::kReceived, ReceiveReplayWorkerRequest(ends_[1], &request));
  EXPECT_EQ(sent.archive_path, request.archive_path);
  EXPECT_EQ(sent.folder, request.folder);
  EXPECT_EQ(sent.members, request.members);
  uint32_t code = 0;
  ASSERT_EQ(WorkerReceive::kReceived, ReceiveReplayWorkerReply(ends_[1], kNoWorkerDeadline, &code));
  EXPECT_EQ(1392u, code);
}

TEST_F(ReplayWorkerProtocolTest, APathHoldingNulIsNeverSent) {
  EXPECT_FALSE(SendReplayWorkerRequest(ends_[0], {std::string("/a\0b", 4), "/tmp"}));
  EXPECT_FALSE(SendReplayWorkerRequest(ends_[0], {"/a", std::string("/tmp\0x", 6)}));
}

TEST_F(ReplayWorkerProtocolTest, AnEmptyOrUnknownMemberSetIsNeverSent) {
  for (const ReplayMemberSet members : {0u, kAllReplayMembers + 1, 1u << 31}) {
    EXPECT_FALSE(SendReplayWorkerRequest(ends_[0], {"/a", "/tmp", members})) << members;
  }
}

// Whatever arrives before the other side closes: the worker ends on any of
// them, never opens a path cut short or sized by garbage.
TEST_F(ReplayWorkerProtocolTest, CutOrForeignRequestsAreNotRead) {
  const auto length = [](uint32_t n) { return std::string(reinterpret_cast<char*>(&n), 4); };
  const struct {
    const char* what;
    std::string bytes;
    WorkerReceive expected;
  } cases[] = {
      {"nothing", "", WorkerReceive::kClosed},
      {"a cut length", std::string("\x02\x00", 2), WorkerReceive::kClosed},
      {"a length beyond any path", length(0xffffffffu), WorkerReceive::kFailed},
      {"a path holding NUL", length(3) + std::string("/a\0", 3) + length(1) + "/",
       WorkerReceive::kFailed},
      {"the archive without the folder", length(2) + "/a", WorkerReceive::kFailed},
      {"a cut folder", length(2) + "/a" + length(4) + "/t", WorkerReceive::kFailed},
      {"the paths without the members", length(2) + "/a" + length(2) + "/t",
       WorkerReceive::kFailed},
      {"no member", length(2) + "/a" + length(2) + "/t" + length(0), WorkerReceive::kFailed},
      {"a member beyond the known ones", length(2) + "/a" + length(2) + "/t" + length(1u << 4),
       WorkerReceive::kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    ASSERT_EQ(static_cast<ssize_t>(c.bytes.size()),
              write(ends_[0], c.bytes.data(), c.bytes.size()));
    CloseSender();
    ReplayWorkerRequest request;
    EXPECT_EQ(c.expected, ReceiveReplayWorkerRequest(ends_[1], &request));
  }
}

TEST_F(ReplayWorkerProtocolTest, AReplyThatDoesNotComeTimesOut) {
  uint32_t code = 7;
  const WorkerDeadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  EXPECT_EQ(WorkerReceive::kTimedOut, ReceiveReplayWorkerReply(ends_[1], deadline, &code));
  EXPECT_GE(std::chrono::steady_clock::now(), deadline);
  EXPECT_EQ(7u, code);
  CloseSender();
  EXPECT_EQ(WorkerReceive::kClosed, ReceiveReplayWorkerReply(ends_[1], kNoWorkerDeadline, &code));
}

// The worker may be gone when the client writes: that is a failed send,
// not a SIGPIPE that ends the client.
TEST_F(ReplayWorkerProtocolTest, SendingToAGonePeerFailsWithoutASignal) {
  close(ends_[1]);
  ends_[1] = -1;
  EXPECT_FALSE(SendReplayWorkerRequest(ends_[0], {"/a.StormReplay", "/tmp"}));
  EXPECT_FALSE(SendReplayWorkerReply(ends_[0], 0));
}

}  // namespace
