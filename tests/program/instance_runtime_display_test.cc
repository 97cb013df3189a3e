// One instance per user also where the user's runtime folder is unknown
// (no XDG_RUNTIME_DIR) and the instance files fall back to the temporary
// folder, which every user may write to, and where it is too long a place
// for the instance socket.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <string>

#include "tests/program/client_process.h"
#include "tests/support/another_user.h"
#include "tests/support/scoped_env_var.h"

namespace program_test {
namespace {

// A program folder of the test's own, and the user's folders in temporary
// ones, with no runtime folder.
class InstanceRuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    program = MakeProgramFolder(root.path() + "/client");
    ASSERT_FALSE(program.empty());
  }

  XServer x;
  testing_support::TempDir root;
  std::string program;
  testing_support::TempDir temp;
  testing_support::TempDir config;
  testing_support::ScopedEnvVar tmpdir{"TMPDIR", temp.path()};
  testing_support::ScopedEnvVar config_home{"XDG_CONFIG_HOME", config.path()};
  testing_support::ScopedEnvVar no_runtime{"XDG_RUNTIME_DIR", nullptr};
};

// The first start shows its main window; a second one hands over to it and
// ends with 255.
void ExpectOneInstance(XServer& x, const std::string& program) {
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
  EXPECT_EQ(255, second_status) << "the second start did not hand over";
  Stop(first);
}

// Another user came first and made, in the temporary folder, the folder
// named for this user open to all, the instance lock under the name it once
// had (open to all, and held), and a socket that listens under the
// instance socket's. The client passes all of it over: the first start
// runs, the second hands over to it.
TEST_F(InstanceRuntimeTest, OneInstancePerUserWhenAnotherUserMadeTheTemporaryNamesFirst) {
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

  ExpectOneInstance(x, program);
  close(listening);
  close(held);
}

// A private runtime folder of 75 characters: the instance socket's path
// would not fit a socket's address there, so it goes to the temporary
// folder's private place, and the second start still hands over.
TEST_F(InstanceRuntimeTest, OneInstancePerUserWithALongRuntimeFolder) {
  const std::string runtime = root.path() + "/" + std::string(75 - root.path().size() - 1, 'r');
  ASSERT_EQ(0, mkdir(runtime.c_str(), 0700));
  testing_support::ScopedEnvVar runtime_var("XDG_RUNTIME_DIR", runtime);

  ExpectOneInstance(x, program);
}

// No place of the user's own for the instance lock: no runtime folder, the
// temporary one made first by another user (or open to all), and a
// configuration folder that cannot hold one (here a file). The start says
// so in a box instead of running without knowing whether another runs.
TEST_F(InstanceRuntimeTest, WithoutAPlaceForTheLockTheStartSaysSoInsteadOfRunning) {
  const std::string taken = temp.Child("tamblin-" + std::to_string(geteuid()));
  ASSERT_EQ(0, mkdir(taken.c_str(), 0777));
  ASSERT_EQ(0, chmod(taken.c_str(), 0777));
  testing_support::GiveToAnotherUser(taken);
  const std::string config_file = root.Child("config-file");
  testing_support::WriteFile(config_file, "");
  testing_support::ScopedEnvVar config_var("XDG_CONFIG_HOME", config_file);

  const pid_t client = Start(program);
  ASSERT_GT(client, 0);
  EXPECT_TRUE(SaysSoInABoxInsteadOfRunning(x, client));
  Stop(client);
}

}  // namespace
}  // namespace program_test
