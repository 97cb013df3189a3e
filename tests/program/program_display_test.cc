// The client as a whole program: one instance per user, and its main window.
#include "tests/program/client_process.h"

#include <sys/stat.h>

namespace program_test {
namespace {

constexpr int kMainWidth = 1210;
constexpr int kMainHeight = 732;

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

// The close button of the main page, set to end the program without asking,
// ends it: the last window closes and the program returns 0.
TEST(ClientProgram, ClosingTheLastWindowEndsTheProgram) {
  XServer x;
  ASSERT_TRUE(x.ok());
  testing_support::TempDir root;
  const std::string folder = root.path() + "/client";
  const std::string program = MakeProgramFolder(folder);
  ASSERT_FALSE(program.empty());
  mkdir((folder + "/config").c_str(), 0755);
  testing_support::WriteFile(folder + "/config/HosSetting.tbcfg",
                             "{\"main_wnd_close\": \"exit\", \"check_update_when_start\": false}");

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
