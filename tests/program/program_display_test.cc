// The client as a whole program: one instance per user, and its main window.
#include "tests/program/client_process.h"

#include <dirent.h>

#include <fstream>
#include <set>
#include <sstream>

#include "platform/win/named_mutex.h"

namespace program_test {
namespace {

constexpr int kMainWidth = 1210;
constexpr int kMainHeight = 732;

// The TCP ports the process listens on: its sockets (from its descriptors)
// matched against the listening ones the kernel lists, so that other
// programs on the machine do not count.
std::set<int> ListeningTcpPorts(pid_t pid) {
  std::set<std::string> socket_inodes;
  const std::string fd_folder = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* fds = opendir(fd_folder.c_str())) {
    while (const dirent* entry = readdir(fds)) {
      char target[64] = {};
      const std::string fd = fd_folder + "/" + entry->d_name;
      if (readlink(fd.c_str(), target, sizeof(target) - 1) <= 0) continue;
      const std::string text = target;
      if (text.compare(0, 8, "socket:[") == 0)
        socket_inodes.insert(text.substr(8, text.size() - 9));
    }
    closedir(fds);
  }
  std::set<int> ports;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
      // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      if (state != "0A" || !socket_inodes.count(inode)) continue;  // 0A: listening
      ports.insert(std::stoi(local.substr(local.find(':') + 1), nullptr, 16));
    }
  }
  return ports;
}

// The web inspector lets any local user run script in the client's pages:
// only a Debug build serves it.
TEST(ClientProgram, OnlyADebugBuildServesTheWebInspector) {
  XServer x;
  ASSERT_TRUE(x.ok());
  testing_support::TempDir root;
  const std::string program = MakeProgramFolder(root.path() + "/client");
  ASSERT_FALSE(program.empty());
  const pid_t client = Start(program);
  ASSERT_GT(client, 0);
  TopWindow main_window;
  const bool shown =
      WaitFor([&] { return x.FindShown(client, kMainWidth, kMainHeight, &main_window); }, 90);
#ifdef TAMBLIN_DEBUG_BUILD
  WaitFor([&] { return ListeningTcpPorts(client).count(2288) > 0; }, 10);
#endif
  // The server listens before the web context makes its first window.
  const std::set<int> listening = ListeningTcpPorts(client);
  Stop(client);
  ASSERT_TRUE(shown);
#ifdef TAMBLIN_DEBUG_BUILD
  EXPECT_EQ(1u, listening.count(2288));
#else
  // Nor on anything else: the inspector also opens a port of its own choosing.
  EXPECT_EQ(std::set<int>(), listening);
#endif
}

TEST(ClientProgram, OneInstancePerUserAndTheSecondStartBringsTheFirstToTheFront) {
  XServer x;
  ASSERT_TRUE(x.ok());
  testing_support::TempDir root;
  const std::string program = MakeProgramFolder(root.path() + "/client");
  ASSERT_FALSE(program.empty());

  const pid_t first = Start(program);
  ASSERT_GT(first, 0);
  TopWindow main_window;
  const bool shown =
      WaitFor([&] { return x.FindShown(first, kMainWidth, kMainHeight, &main_window); }, 90);
  if (!shown) Stop(first);
  ASSERT_TRUE(shown) << "no 1210 x 732 window of the client came up";

  // Something else on top, so that coming to the front can be seen.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const Window cover =
      XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 300, 300, 0, 0, 0);
  XMapRaised(other, cover);
  XSync(other, False);
  EXPECT_TRUE(WaitFor([&] { return x.Topmost().id == cover; }, 10));

  const pid_t second = Start(program);
  ASSERT_GT(second, 0);
  // The hand-over waits at most 5 s for the running window; the rest is
  // the second program's own start.
  EXPECT_EQ(255, WaitForExit(second, 60));
  EXPECT_TRUE(WaitFor([&] { return x.Topmost().id == main_window.id; }, 10))
      << "the running client's main window did not come to the front";
  TopWindow again;
  EXPECT_TRUE(x.FindShown(first, kMainWidth, kMainHeight, &again));

  XDestroyWindow(other, cover);
  XCloseDisplay(other);
  Stop(first);
}

// An instance that holds the instance lock but never publishes a window to
// hand over to (hung, or its socket cannot be made): a second start waits
// the hand-over's time, then says so in a box of its own and does not run
// as a second instance.
TEST(ClientProgram, ASecondStartThatCanNeitherHandOverNorHoldTheLockSaysSo) {
  XServer x;
  ASSERT_TRUE(x.ok());
  testing_support::TempDir root;
  const std::string program = MakeProgramFolder(root.path() + "/client");
  ASSERT_FALSE(program.empty());
  // This test stands for the first instance: the mutex taken, no window.
  win::NamedMutex first;
  ASSERT_TRUE(first.Create("{5F8CCCD5-CDA7-46BF-8ABC-1FEE230447D3}"));
  ASSERT_TRUE(first.owned());

  const pid_t second = Start(program);
  ASSERT_GT(second, 0);
  EXPECT_TRUE(SaysSoInABoxInsteadOfRunning(x, second));
  Stop(second);
}

// libcurl that cannot start is told in a box of the program's own; the
// program does not end silently.
TEST(ClientProgram, ALibcurlThatCannotStartIsToldInABox) {
  XServer x;
  ASSERT_TRUE(x.ok());
  testing_support::TempDir root;
  const std::string program = MakeProgramFolder(root.path() + "/client");
  ASSERT_FALSE(program.empty());

  const pid_t client = StartPreloading(program, TAMBLIN_CURL_START_FAILS);
  ASSERT_GT(client, 0);
  TopWindow box;
  const bool shown = WaitFor([&] { return x.FindShownTitled(client, "提示", &box); }, 90);
  Stop(client);
  EXPECT_TRUE(shown) << "no box titled 提示 came up";
}

// The close button of the main page, set to end the program without asking,
// ends it: the last window closes and the program returns 0.
TEST(ClientProgram, ClosingTheLastWindowEndsTheProgram) {
  XServer x;
  ASSERT_TRUE(x.ok());
  testing_support::TempDir root;
  const std::string program = MakeProgramFolderWithSettings(
      root.path() + "/client",
      "{\"main_wnd_close\": \"exit\", \"check_update_when_start\": false}");
  ASSERT_FALSE(program.empty());

  const pid_t client = Start(program);
  ASSERT_GT(client, 0);
  TopWindow main_window;
  const bool shown =
      WaitFor([&] { return x.FindShown(client, kMainWidth, kMainHeight, &main_window); }, 90);
  if (!shown) Stop(client);
  ASSERT_TRUE(shown);

  // The close button sits at the right end of the caption band. The page
  // may still be settling: click until the program ends.
  int status = -1;
  for (int attempt = 0; attempt < 20 && status < 0; ++attempt) {
    ClickAt(main_window.x + 1178, main_window.y + 36);
    status = WaitForExit(client, 3);
  }
  if (status < 0) Stop(client);
  EXPECT_EQ(0, status);
}

}  // namespace
}  // namespace program_test
