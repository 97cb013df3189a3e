#include "foundation/instance_listener.h"

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr char kProperty[] = "listener-test";

// A raw client of the instance socket, for peers that misbehave.
int ConnectRaw() {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    std::atomic<bool> done{false};
    bool result = false;
    std::thread peer([&] {
      result = client();
      done = true;
      g_main_context_wakeup(context_);
    });
    while (!done) g_main_context_iteration(context_, TRUE);
    peer.join();
    return result;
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

}  // namespace
