#include "platform/win/instance_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "platform/win/user_runtime_path.h"
#include "tests/support/another_user.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using win::CopyDataParse;
using win::CopyDataRecord;

TEST(CopyDataWireTest, RequestRoundTripsAndIsReadPieceByPiece) {
  CopyDataRecord sent;
  sent.id = 2050;
  sent.data = std::string("a\0b", 3);
  const std::string bytes = win::EncodeCopyDataRequest(sent);
  EXPECT_EQ(std::string("TBCD\x02\x08\0\0\x03\0\0\0a\0b", 15), bytes);
  for (size_t size = 0; size < bytes.size(); ++size) {
    CopyDataRecord record;
    EXPECT_EQ(CopyDataParse::kIncomplete, win::ParseCopyDataRequest(bytes.substr(0, size), &record))
        << size;
  }
  CopyDataRecord record;
  ASSERT_EQ(CopyDataParse::kComplete, win::ParseCopyDataRequest(bytes, &record));
  EXPECT_EQ(2050u, record.id);
  EXPECT_EQ(sent.data, record.data);
}

TEST(CopyDataWireTest, RefusesMalformedRequests) {
  CopyDataRecord empty;
  empty.id = 2050;
  const std::string good = win::EncodeCopyDataRequest(empty);
  std::string oversized = good;
  oversized[8] = 0x01;
  oversized[9] = 0x10;  // 4097 bytes announced
  const std::string cases[] = {
      "X",             // wrong from the first byte
      "TBCX",          // wrong magic
      good + "extra",  // more than one record
      oversized,       // larger than any record may be
  };
  for (const std::string& bytes : cases) {
    CopyDataRecord record;
    EXPECT_EQ(CopyDataParse::kMalformed, win::ParseCopyDataRequest(bytes, &record)) << bytes;
  }
}

// Reads one request from a peer, as a listener would.
CopyDataParse ReadRequest(int fd, CopyDataRecord* record, std::string* bytes) {
  for (;;) {
    CopyDataParse parse = win::ParseCopyDataRequest(*bytes, record);
    if (parse != CopyDataParse::kIncomplete) return parse;
    pollfd entry = {fd, POLLIN, 0};
    if (poll(&entry, 1, 10000) != 1) return CopyDataParse::kIncomplete;
    char buffer[256];
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return CopyDataParse::kIncomplete;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

// Waits for a connection on the server and takes it.
int AcceptWhenReady(win::InstanceSocketServer& server, uid_t allowed) {
  pollfd entry = {server.fd(), POLLIN, 0};
  if (poll(&entry, 1, 10000) != 1) return -1;
  return server.AcceptPeer(allowed);
}

// A socket file nobody listens on, as an instance that died leaves it.
bool MakeStaleSocketFile(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, path.size());
  bool made = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return made;
}

class InstanceSocketTest : public ::testing::Test {
 protected:
  void TearDown() override { unlink(path_.c_str()); }

  std::future<bool> SendAsync(const CopyDataRecord& record, int timeout_ms = 10000,
                              uid_t uid = geteuid()) {
    std::string path = path_;
    return std::async(std::launch::async, [path, record, timeout_ms, uid] {
      return win::SendCopyData(path, record, timeout_ms, uid);
    });
  }

  const std::string path_ = win::InstanceSocketPath("socket-test");
};

TEST_F(InstanceSocketTest, LivesInTheRuntimeFolder) {
  EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")) + "/socket-test.sock", path_);
}

TEST_F(InstanceSocketTest, DeliversTheRecordAndHearsTheAcknowledgment) {
  win::InstanceSocketServer server;
  ASSERT_TRUE(server.Listen(path_));
  struct stat st;
  ASSERT_EQ(0, stat(path_.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);

  CopyDataRecord sent;
  sent.id = 2050;
  std::future<bool> result = SendAsync(sent);
  int peer = AcceptWhenReady(server, geteuid());
  ASSERT_GE(peer, 0);
  CopyDataRecord received;
  std::string bytes;
  ASSERT_EQ(CopyDataParse::kComplete, ReadRequest(peer, &received, &bytes));
  EXPECT_EQ(2050u, received.id);
  EXPECT_EQ("", received.data);
  EXPECT_TRUE(win::SendCopyDataAck(peer));
  EXPECT_TRUE(result.get());
  close(peer);
}

TEST_F(InstanceSocketTest, FailsWhenTheListenerNeverAnswers) {
  win::InstanceSocketServer server;
  ASSERT_TRUE(server.Listen(path_));
  CopyDataRecord sent;
  sent.id = 2050;
  // Nobody accepts: the request sits in the queue until the time-out.
  EXPECT_FALSE(SendAsync(sent, 200).get());
  close(AcceptWhenReady(server, geteuid()));  // that sender is gone

  // A listener that reads the record but closes without answering.
  std::future<bool> result = SendAsync(sent);
  int peer = AcceptWhenReady(server, geteuid());
  ASSERT_GE(peer, 0);
  CopyDataRecord received;
  std::string bytes;
  ASSERT_EQ(CopyDataParse::kComplete, ReadRequest(peer, &received, &bytes));
  close(peer);
  EXPECT_FALSE(result.get());
}

TEST_F(InstanceSocketTest, FailsAtOnceWithoutAListener) {
  CopyDataRecord sent;
  sent.id = 2050;
  EXPECT_FALSE(win::SendCopyData(path_, sent, 10000, geteuid()));

  // A socket file left behind by an instance that died.
  ASSERT_TRUE(MakeStaleSocketFile(path_));
  EXPECT_FALSE(win::SendCopyData(path_, sent, 10000, geteuid()));
}

TEST_F(InstanceSocketTest, SenderTalksOnlyToItsOwnUser) {
  win::InstanceSocketServer server;
  ASSERT_TRUE(server.Listen(path_));
  CopyDataRecord sent;
  sent.id = 2050;
  // The listener is not the user the sender expects: nothing is sent.
  std::future<bool> result = SendAsync(sent, 10000, geteuid() + 1);
  int peer = AcceptWhenReady(server, geteuid());
  ASSERT_GE(peer, 0);
  EXPECT_FALSE(result.get());
  CopyDataRecord received;
  std::string bytes;
  EXPECT_EQ(CopyDataParse::kIncomplete, ReadRequest(peer, &received, &bytes));
  EXPECT_EQ("", bytes);
  close(peer);
}

TEST_F(InstanceSocketTest, ListenerTalksOnlyToItsOwnUser) {
  win::InstanceSocketServer server;
  ASSERT_TRUE(server.Listen(path_));
  CopyDataRecord sent;
  sent.id = 2050;
  std::future<bool> result = SendAsync(sent);
  // The peer is not the user the listener allows: closed unread.
  EXPECT_EQ(-1, AcceptWhenReady(server, geteuid() + 1));
  EXPECT_FALSE(result.get());
}

TEST_F(InstanceSocketTest, RefusesOversizedRecordsBeforeConnecting) {
  win::InstanceSocketServer server;
  ASSERT_TRUE(server.Listen(path_));
  CopyDataRecord sent;
  sent.data.assign(win::kCopyDataMaxBytes + 1, 'x');
  EXPECT_FALSE(win::SendCopyData(path_, sent, 200, geteuid()));
  EXPECT_EQ(-1, server.AcceptPeer(geteuid()));
}

TEST_F(InstanceSocketTest, LeavesALiveListenerAndForeignFilesAlone) {
  win::InstanceSocketServer first;
  ASSERT_TRUE(first.Listen(path_));
  win::InstanceSocketServer second;
  EXPECT_FALSE(second.Listen(path_));
  EXPECT_FALSE(second.listening());
  close(AcceptWhenReady(first, geteuid()));  // the second one's probe

  // The first one still serves.
  CopyDataRecord sent;
  sent.id = 7;
  std::future<bool> result = SendAsync(sent);
  int peer = AcceptWhenReady(first, geteuid());
  ASSERT_GE(peer, 0);
  CopyDataRecord received;
  std::string bytes;
  ASSERT_EQ(CopyDataParse::kComplete, ReadRequest(peer, &received, &bytes));
  win::SendCopyDataAck(peer);
  EXPECT_TRUE(result.get());
  close(peer);
  first.Close();

  testing_support::WriteFile(path_, "not a socket");
  win::InstanceSocketServer third;
  EXPECT_FALSE(third.Listen(path_));
  EXPECT_EQ("not a socket", testing_support::ReadFile(path_));
}

TEST_F(InstanceSocketTest, TakesOverTheFileOfADeadInstance) {
  ASSERT_TRUE(MakeStaleSocketFile(path_));
  win::InstanceSocketServer server;
  ASSERT_TRUE(server.Listen(path_));
  CopyDataRecord sent;
  std::future<bool> result = SendAsync(sent);
  int peer = AcceptWhenReady(server, geteuid());
  ASSERT_GE(peer, 0);
  CopyDataRecord received;
  std::string bytes;
  ASSERT_EQ(CopyDataParse::kComplete, ReadRequest(peer, &received, &bytes));
  win::SendCopyDataAck(peer);
  EXPECT_TRUE(result.get());
  close(peer);
}

TEST_F(InstanceSocketTest, CloseRemovesOnlyItsOwnFile) {
  win::InstanceSocketServer server;
  ASSERT_TRUE(server.Listen(path_));
  server.Close();
  struct stat st;
  EXPECT_NE(0, lstat(path_.c_str(), &st));

  // The file was taken away and another instance published meanwhile.
  win::InstanceSocketServer old_one;
  ASSERT_TRUE(old_one.Listen(path_));
  ASSERT_EQ(0, unlink(path_.c_str()));
  win::InstanceSocketServer new_one;
  ASSERT_TRUE(new_one.Listen(path_));
  old_one.Close();
  EXPECT_EQ(0, lstat(path_.c_str(), &st));
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(InstanceSocketTest, PathsTooLongForASocketFailCleanly) {
  const std::string long_path =
      std::string(std::getenv("XDG_RUNTIME_DIR")) + "/" + std::string(120, 'x');
  win::InstanceSocketServer server;
  EXPECT_FALSE(server.Listen(long_path));
  CopyDataRecord sent;
  EXPECT_FALSE(win::SendCopyData(long_path, sent, 200, geteuid()));
  EXPECT_FALSE(win::SendCopyData("", sent, 200, geteuid()));
}

// A socket's address holds 107 bytes: a runtime folder where the socket's
// path would be longer leaves the socket to the next private place, and
// where none is short enough there is no path (nothing is made in vain).
TEST_F(InstanceSocketTest, APathTooLongForASocketGoesToAShorterPrivatePlace) {
  const std::string property = "{C2570ADF-4B68-447A-AE99-99577EAAFFE7}";
  testing_support::TempDir root;
  testing_support::TempDir temp;
  testing_support::ScopedEnvVar tmpdir("TMPDIR", temp.path());
  // 75 characters, the user's alone.
  const std::string runtime = root.path() + "/" + std::string(75 - root.path().size() - 1, 'r');
  ASSERT_EQ(75u, runtime.size());
  ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
  testing_support::ScopedEnvVar runtime_var("XDG_RUNTIME_DIR", runtime);

  const std::string path = win::InstanceSocketPath(property);
  EXPECT_EQ(temp.path() + "/tamblin-" + std::to_string(geteuid()) + "/" + property + ".sock", path);
  win::InstanceSocketServer server;
  EXPECT_TRUE(server.Listen(path));
  server.Close();
  // The lock has no such limit and stays in the runtime folder.
  EXPECT_EQ(runtime + "/lock-test.lock", win::UserRuntimePath("lock-test", ".lock"));

  // No runtime folder, the temporary one made first by someone else (or
  // open to all), and a configuration folder of 63 characters.
  testing_support::ScopedEnvVar no_runtime("XDG_RUNTIME_DIR", nullptr);
  const std::string taken = temp.path() + "/tamblin-" + std::to_string(geteuid());
  ASSERT_EQ(0, chmod(taken.c_str(), 0777));
  testing_support::GiveToAnotherUser(taken);
  const std::string config = root.path() + "/" + std::string(63 - root.path().size() - 1, 'c');
  ASSERT_EQ(63u, config.size());
  testing_support::ScopedEnvVar config_var("XDG_CONFIG_HOME", config);
  EXPECT_EQ("", win::InstanceSocketPath(property));
  struct stat st;
  EXPECT_NE(0, lstat(config.c_str(), &st));
  EXPECT_EQ(config + "/Tamblin/lock-test.lock", win::UserRuntimePath("lock-test", ".lock"));
}

}  // namespace
