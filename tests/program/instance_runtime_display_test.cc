// One instance per user also where the user's runtime folder is unknown
// (no XDG_RUNTIME_DIR) and the instance files fall back to the temporary
// folder, which every user may write to.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "tests/program/client_process.h"
#include "tests/support/another_user.h"
#include "tests/support/scoped_env_var.h"

namespace program_test {
namespace {

// Another user came first and made, in the temporary folder, the folder
// named for this user open to all, the instance lock under the name it once
// had (open to all, and held), and a socket that listens under the
// instance socket's. The client passes all of it over: the first start
// runs, the second hands over to it.
TEST(ClientProgram, OneInstancePerUserWhenAnotherUserMadeTheTemporaryNamesFirst) {
  XServer x;
  ASSERT_TRUE(x.ok());
  testing_support::TempDir root;
  const std::string program = MakeProgramFolder(root.path() + "/client");
  ASSERT_FALSE(program.empty());
  testing_support::TempDir temp;
  testing_support::TempDir config;
  testing_support::ScopedEnvVar tmpdir("TMPDIR", temp.path());
  testing_support::ScopedEnvVar config_home("XDG_CONFIG_HOME", config.path());
  testing_support::ScopedEnvVar runtime("XDG_RUNTIME_DIR", nullptr);

  const std::string uid = std::to_string(geteuid());
  const std::string folder = temp.Child("tamblin-" + uid);
  ASSERT_EQ(0, mkdir(folder.c_str(), 0777));
  ASSERT_EQ(0, chmod(folder.c_str(), 0777));
  testing_support::GiveToAnotherUser(folder);
  const std::string lock = temp.Child("{5F8CCCD5-CDA7-46BF-8ABC-1FEE230447D3}-" + uid + ".lock");
  const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, fchmod(held, 0666));
  testing_support::GiveToAnotherUser(lock);
  ASSERT_EQ(0, flock(held, LOCK_EX | LOCK_NB));
  const std::string socket_path =
      temp.Child("{C2570ADF-4B68-447A-AE99-99577EAAFFE7}-" + uid + ".sock");
  const int listening = testing_support::AnotherUsersListener(socket_path);

  const pid_t first = Start(program);
  ASSERT_GT(first, 0);
  TopWindow main_window;
  const bool shown = WaitFor([&] { return x.FindShown(first, 1210, 732, &main_window); }, 90);
  if (!shown) Stop(first);
  ASSERT_TRUE(shown) << "no main window of the client came up";
  const pid_t second = Start(program);
  ASSERT_GT(second, 0);
  const int second_status = WaitForExit(second, 60);
  if (second_status < 0) Stop(second);
  EXPECT_EQ(255, second_status) << "the second start ran as well";
  Stop(first);
  close(listening);
  close(held);
}

}  // namespace
}  // namespace program_test
