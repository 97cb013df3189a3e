/*
 * Tests the process helpers. FindProcessByName and IsProcessRunning find processes by exact file
 * name, RunProgram starts a program in its own folder and can wait for it, and ShellExecuteAndWait
 * runs a Windows program through whatever the WINE variable names. Programs are copies of
 * /bin/sleep or small shell scripts in a temporary folder. Scripts set as WINE write their
 * arguments and working folder to files that the tests read back. The fixture records each name it
 * hands out and kills any such process still running at teardown.
 */
#include "foundation/process_util.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/win/process_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Eventually;
using testing_support::ReadFile;
using testing_support::RealPath;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WriteScript;

// A copy of /bin/sleep under a name of the test's choosing.
void CopySleep(const std::string& path) {
  // Copies the bytes and makes the copy executable, so the process runs under the copy's own file
  // name.
  WriteFile(path, ReadFile("/bin/sleep"));
  ASSERT_EQ(0, chmod(path.c_str(), 0755));
}

class ProcessUtilTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& name : started_) {
      // A zero pid means no such process; otherwise it is killed, and teardown waits until it is
      // gone.
      if (uint32_t pid = FindProcessByName(name)) {
        kill(static_cast<pid_t>(pid), SIGKILL);
        Eventually([&] { return !IsProcessRunning(name); });
      }
    }
  }

  // Names carry our pid, so that test processes running side by side never
  // see each other's programs.
  std::string Unique(const std::string& stem, const std::string& extension = "") {
    // For example, stem "tamblin-sleeper" in pid 4242 gives "tamblin-sleeper-4242". The name is
    // recorded for TearDown.
    std::string name = stem + "-" + std::to_string(getpid()) + extension;
    started_.push_back(name);
    return name;
  }

  TempDir dir_;
  std::vector<std::string> started_;
};

TEST_F(ProcessUtilTest, FindsProgramsByTheirExactFileName) {
  // Longer than the kernel's 15-character process names.
  const std::string name = Unique("tamblin-sleeper");
  CopySleep(dir_.Child(name));
  // A wait of 0 returns at once, so the test polls until the process appears.
  ASSERT_TRUE(RunProgram(dir_.Child(name), "30", 0, false));
  ASSERT_TRUE(Eventually([&] { return IsProcessRunning(name); }));
  const uint32_t pid = FindProcessByName(name);
  EXPECT_NE(0u, pid);
  // The match is case-sensitive: the upper-cased name finds nothing.
  EXPECT_EQ(0u, FindProcessByName("TAMBLIN-SLEEPER-" + std::to_string(getpid())));
  // A 15-character prefix of the name finds nothing, and neither does an empty name.
  EXPECT_EQ(0u, FindProcessByName(name.substr(0, 15)));
  EXPECT_EQ(0u, FindProcessByName(""));

  kill(static_cast<pid_t>(pid), SIGKILL);
  EXPECT_TRUE(Eventually([&] { return !IsProcessRunning(name); }));
}

TEST_F(ProcessUtilTest, FindsWindowsProgramsStartedThroughWine) {
  // Wine's stand-in hands over to the program itself, under its own name.
  WriteScript(dir_.Child("wine"), "exec \"$@\"\n");
  // The script only execs its arguments, so the running process is the copied program under its
  // .exe name.
  ScopedEnv wine("WINE", dir_.Child("wine").c_str());
  const std::string name = Unique("HeroesOfTheStorm", ".exe");
  CopySleep(dir_.Child(name));
  ASSERT_TRUE(RunProgram(dir_.Child(name), "30", 0, false));
  EXPECT_TRUE(Eventually([&] { return IsProcessRunning(name); }));
  std::string lower = name;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // A lower-cased .exe name finds nothing, so these names are also matched case-sensitively.
  EXPECT_FALSE(IsProcessRunning(lower));
}

TEST_F(ProcessUtilTest, HandsTheSwitcherTheReplayAsItsOwnArgument) {
  // This script writes its physical working folder to cwd and each argument, one per line, to
  // args, both beside itself.
  WriteScript(dir_.Child("wine"),
              "pwd -P > \"$(dirname \"$0\")/cwd\"; for a; do printf '%s\\n' \"$a\"; done > "
              "\"$(dirname \"$0\")/args\"\n");
  ScopedEnv wine("WINE", dir_.Child("wine").c_str());
  ASSERT_EQ(0, mkdir(dir_.Child("Support").c_str(), 0755));
  const std::string switcher = dir_.Child("Support/Heroes Switcher.exe");
  WriteFile(switcher, "MZ");

  // As the replay player calls it: the file in quotes, the replay quoted in
  // the parameters, waiting until the switcher ends.
  ASSERT_TRUE(ShellExecuteAndWait("\"" + switcher + "\"",
                                  " -run \"/home/p/My Replays/$x `y`.StormReplay\"",
                                  dir_.Child("Support"), kWaitInfinite, false, true));
  // The switcher path arrives without its quotes, and the quoted replay path arrives as one
  // argument with $ and backticks untouched, so no shell expanded it.
  EXPECT_EQ(switcher + "\n-run\n/home/p/My Replays/$x `y`.StormReplay\n",
            ReadFile(dir_.Child("args")));
  // RealPath resolves links in the temporary path so that it matches what pwd -P wrote.
  EXPECT_EQ(RealPath(dir_.Child("Support")) + "\n", ReadFile(dir_.Child("cwd")));

  EXPECT_FALSE(ShellExecuteAndWait("\"" + dir_.Child("Support/Missing.exe") + "\"", "", "",
                                   kWaitInfinite, false, true));
}

TEST_F(ProcessUtilTest, RunsProgramsInTheirOwnFolderAndWaitsWhenAsked) {
  ASSERT_EQ(0, mkdir(dir_.Child("bin").c_str(), 0755));
  const std::string tool = dir_.Child("bin/TamblinUpdater");
  // The script writes cwd and args into its current folder, so where the files appear shows the
  // folder RunProgram chose.
  WriteScript(tool, "sleep 0.2; pwd -P > cwd; for a; do printf '%s\\n' \"$a\"; done > args\n");

  ASSERT_TRUE(RunProgram(tool, "", kWaitInfinite, true));
  EXPECT_EQ(RealPath(dir_.Child("bin")) + "\n", ReadFile(dir_.Child("bin/cwd")));
  EXPECT_EQ("", ReadFile(dir_.Child("bin/args")));

  // Double quotes group "b c", while ";rm -rf x" arrives as plain words and is never run as a
  // command.
  ASSERT_TRUE(RunProgram(tool, "a \"b c\" ;rm -rf x", kWaitInfinite, false));
  EXPECT_EQ("a\nb c\n;rm\n-rf\nx\n", ReadFile(dir_.Child("bin/args")));

  EXPECT_FALSE(RunProgram(dir_.Child("bin/missing"), "", kWaitInfinite, false));
  EXPECT_FALSE(RunProgram("", "", 0, false));
}

}  // namespace
