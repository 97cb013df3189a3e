#include "foundation/instance_listener.h"
#include "tests/support/main_loop_wait.h"
#include "tests/support/temp_dir.h"

#include <glib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr char kProperty[] = "listener-test";

// A raw client of the instance socket, for peers that misbehave; `flags`
// may add SOCK_NONBLOCK.
int ConnectRaw(int flags = 0) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string path = win::InstanceSocketPath(kProperty);
  path.copy(address.sun_path, path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class InstanceListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = g_main_context_new();
    listener_ = std::make_unique<InstanceListener>();
  }
  void TearDown() override {
    listener_.reset();
    g_main_context_unref(context_);
  }

  bool Publish() {
    return listener_->Publish(
        kProperty,
        [this](const win::CopyDataRecord& record) {
          records_.push_back(record);
          if (on_record_) on_record_();
        },
        context_);
  }

  // Runs `client` on another thread while the context runs here.
  bool WhileServing(std::function<bool()> client) {
    return testing_support::CallWhileLoopRuns(context_, client);
  }

  static bool Send(uint32_t id, const std::string& data) {
    win::CopyDataRecord record;
    record.id = id;
    record.data = data;
    return win::SendCopyData(win::InstanceSocketPath(kProperty), record, 10000, geteuid());
  }

  GMainContext* context_ = nullptr;
  std::unique_ptr<InstanceListener> listener_;
  std::vector<win::CopyDataRecord> records_;
  std::function<void()> on_record_;
};

TEST_F(InstanceListenerTest, HandsEachRecordToTheHandlerOnItsContext) {
  ASSERT_TRUE(Publish());
  EXPECT_TRUE(listener_->published());
  const std::thread::id context_thread = std::this_thread::get_id();
  std::thread::id handler_thread;
  on_record_ = [&] { handler_thread = std::this_thread::get_id(); };

  EXPECT_TRUE(WhileServing([] { return Send(7, std::string("a\0b", 3)); }));
  EXPECT_TRUE(WhileServing([] { return Send(2050, ""); }));
  ASSERT_EQ(2u, records_.size());
  EXPECT_EQ(7u, records_[0].id);
  EXPECT_EQ(std::string("a\0b", 3), records_[0].data);
  EXPECT_EQ(2050u, records_[1].id);
  EXPECT_EQ(context_thread, handler_thread);
}

TEST_F(InstanceListenerTest, AStalledPeerHoldsUpNobody) {
  ASSERT_TRUE(Publish());
  int stalled = ConnectRaw();
  ASSERT_GE(stalled, 0);
  ASSERT_EQ(2, send(stalled, "TB", 2, MSG_NOSIGNAL));
  EXPECT_TRUE(WhileServing([] { return Send(2050, ""); }));
  EXPECT_EQ(1u, records_.size());
  close(stalled);
}

TEST_F(InstanceListenerTest, DropsMalformedRequestsUnanswered) {
  ASSERT_TRUE(Publish());
  const std::string requests[] = {
      "GET / HTTP/1.0\r\n\r\n", std::string("TBCD\x02\x08\0\0\xFF\xFF\0\0", 12),  // far too large
  };
  for (const std::string& request : requests) {
    int fd = ConnectRaw();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WhileServing([fd, &request] {
      if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size()))
        return false;
      pollfd entry = {fd, POLLIN, 0};
      char byte;
      // Closed without an answer: end of stream.
      return poll(&entry, 1, 10000) == 1 && recv(fd, &byte, 1, 0) == 0;
    }));
    close(fd);
  }
  EXPECT_TRUE(records_.empty());
}

TEST_F(InstanceListenerTest, TheHandlerMayDestroyTheListener) {
  ASSERT_TRUE(Publish());
  on_record_ = [this] { listener_.reset(); };
  EXPECT_TRUE(WhileServing([] { return Send(2050, ""); }));
  EXPECT_EQ(1u, records_.size());
  EXPECT_FALSE(Send(2050, ""));
}

TEST_F(InstanceListenerTest, OneLiveInstancePerNameAndUnpublishRemovesIt) {
  ASSERT_TRUE(Publish());
  InstanceListener second;
  EXPECT_FALSE(second.Publish(
      kProperty, [](const win::CopyDataRecord&) {}, context_));
  EXPECT_FALSE(second.published());
  EXPECT_TRUE(WhileServing([] { return Send(2050, ""); }));
  EXPECT_EQ(1u, records_.size());

  listener_->Unpublish();
  EXPECT_FALSE(listener_->published());
  struct stat st;
  EXPECT_NE(0, lstat(win::InstanceSocketPath(kProperty).c_str(), &st));
  EXPECT_FALSE(Send(2050, ""));

  // Free again: publishing anew works.
  EXPECT_TRUE(Publish());
  EXPECT_TRUE(WhileServing([] { return Send(2050, ""); }));
  EXPECT_EQ(2u, records_.size());
}

// The same user may open any number of connections and leave them idle:
// only a few are served at once (the rest wait in the socket's backlog, or
// are refused when it is full), and once they go a hand-over is served again.
TEST_F(InstanceListenerTest, AFloodOfIdleConnectionsIsServedAFewAtATime) {
  ASSERT_TRUE(Publish());
  std::vector<int> flood;
  EXPECT_TRUE(WhileServing([&flood] {
    // As many as the listener takes within a while (more than it serves).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (flood.size() < 64 && std::chrono::steady_clock::now() < end) {
      const int fd = ConnectRaw(SOCK_NONBLOCK);
      if (fd >= 0) {
        flood.push_back(fd);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return true;
  }));
  EXPECT_GT(flood.size(), 16u);
  EXPECT_LE(listener_->peer_count(), 16u);
  for (int fd : flood) close(fd);
  EXPECT_TRUE(WhileServing([] { return Send(2050, ""); }));
  EXPECT_EQ(1u, records_.size());
}

// A connection that waits while the client has no descriptor left keeps the
// socket readable: the listener rests instead of trying again at once.
TEST_F(InstanceListenerTest, NoDescriptorLeftIsNoBusyLoop) {
  ASSERT_TRUE(Publish());
  int connected[2];
  int release[2];
  ASSERT_EQ(0, pipe2(connected, O_CLOEXEC));
  ASSERT_EQ(0, pipe2(release, O_CLOEXEC));
  // The connections come from another process, whose descriptors do not
  // count against this one's limit.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(release[1]);
    for (int i = 0; i < 4; ++i) ConnectRaw();
    char byte = 1;
    if (write(connected[1], &byte, 1) != 1) _exit(1);
    while (read(release[0], &byte, 1) < 0) {
    }
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(1, read(connected[0], &byte, 1));

  // No descriptor left: a limit a little above those open, and the rest
  // taken.
  rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(testing_support::FolderNames("/proc/self/fd").size()) + 8;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
  std::vector<int> taken;
  for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  int dispatched = 0;
  for (int i = 0; i < 1000; ++i) {
    if (g_main_context_iteration(context_, FALSE)) ++dispatched;
  }
  for (int fd : taken) close(fd);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
  // Once to find the connection waiting, and again after each rest.
  EXPECT_LT(dispatched, 100);

  // With descriptors again, the waiting connections are taken after the rest.
  EXPECT_TRUE(testing_support::PumpUntil([this] { return listener_->peer_count() > 0; },
                                         testing_support::kHangGuard, context_));
  close(release[1]);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {connected[0], connected[1], release[0]}) close(fd);
}

}  // namespace
