/*
 * Tests the process launcher. It takes an argv with PATH lookup, a working folder, a wait in
 * milliseconds, an optional pid out-parameter and an optional environment that replaces the
 * caller's; a wait of 0 returns at once and INFINITE waits for the exit. The tests check that
 * children nobody waits for are still reaped, that starts which cannot happen return false, and
 * that the child inherits no descriptor or ignored signal. They also check that programs ending in
 * .exe are started through the wine command named by WINE, with "wine" as the default.
 */
#include "platform/win/process_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/win/process_test_util.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::Eventually;
using testing_support::ReadFile;
using testing_support::RealPath;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;
using testing_support::WriteFile;
using testing_support::WriteScript;

// Signal 0 only checks that the pid exists, and a zombie still counts, which is why Reaped looks
// at /proc instead.
bool Alive(pid_t pid) { return kill(pid, 0) == 0; }

// A zombie keeps its /proc entry until somebody reaps it.
bool Reaped(pid_t pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) != 0; }

TEST(ProcessLaunchTest, WaitsAsAsked) {
  TempDir dir;
  const std::string marker = dir.Child("ended");
  // INFINITE: back only once the program has ended.
  ASSERT_TRUE(
      win::LaunchProcess({"/bin/sh", "-c", "sleep 0.3; : > \"$0\"", marker}, "", win::INFINITE));
  // The marker exists on return, so the INFINITE call waited for the script to finish.
  EXPECT_EQ(0, access(marker.c_str(), F_OK));

  // 0: back at once, the program still running.
  pid_t pid = 0;
  ASSERT_TRUE(win::LaunchProcess({"/bin/sleep", "30"}, "", 0, &pid));
  EXPECT_TRUE(Alive(pid));
  kill(pid, SIGKILL);
  // The test never waits on the child itself, so the /proc entry can only vanish if the launcher
  // collects the killed child.
  EXPECT_TRUE(Eventually([pid] { return Reaped(pid); }));

  // A wait that runs out: still true, the program still running.
  ASSERT_TRUE(win::LaunchProcess({"/bin/sleep", "30"}, "", 50, &pid));
  // A 50 ms wait that runs out still counts as a successful start, and the child keeps running.
  EXPECT_TRUE(Alive(pid));
  kill(pid, SIGKILL);
  EXPECT_TRUE(Eventually([pid] { return Reaped(pid); }));
}

TEST(ProcessLaunchTest, ChildrenNobodyWaitsForAreReaped) {
  pid_t pid = 0;
  ASSERT_TRUE(win::LaunchProcess({"/bin/true"}, "", 0, &pid));
  EXPECT_TRUE(Eventually([pid] { return Reaped(pid); })) << "left a zombie";
  // /bin/true ends well within the 20 s wait, so it is already reaped when the call returns,
  // without polling.
  ASSERT_TRUE(win::LaunchProcess({"/bin/true"}, "", 20000, &pid));
  EXPECT_TRUE(Reaped(pid));
}

TEST(ProcessLaunchTest, RunsInTheWorkingFolderAndLooksUpPath) {
  TempDir dir;
  // The bare "sh" must be found through PATH. pwd -P resolves links, so its output is compared
  // with the RealPath of the temporary folder.
  ASSERT_TRUE(win::LaunchProcess({"sh", "-c", "pwd -P > out"}, dir.path(), win::INFINITE));
  EXPECT_EQ(RealPath(dir.path()) + "\n", ReadFile(dir.Child("out")));
}

TEST(ProcessLaunchTest, ReportsStartsThatCannotHappen) {
  TempDir dir;
  WriteFile(dir.Child("plain"), "#!/bin/sh\n");  // not executable
  const struct {
    std::vector<std::string> argv;
    std::string folder;
  } cases[] = {
      {{}, ""},
      {{""}, ""},
      {{dir.Child("missing")}, ""},
      {{"tamblin-no-such-program"}, ""},
      {{dir.Child("plain")}, ""},
      {{"/bin/true"}, dir.Child("no-such-folder")},
  };
  // Every case must fail: an empty argv, an empty program name, a missing path, an unknown name on
  // PATH, a file without execute permission, and a working folder that does not exist.
  for (const auto& c : cases) {
    EXPECT_FALSE(win::LaunchProcess(c.argv, c.folder, win::INFINITE))
        << (c.argv.empty() ? "(empty)" : c.argv[0]) << " in " << c.folder;
  }
}

TEST(ProcessLaunchTest, ChildGetsNoDescriptorOrIgnoredSignalOfOurs) {
  TempDir dir;
  WriteFile(dir.Child("file"), "x");
  int leaked = open(dir.Child("file").c_str(), O_RDONLY);  // deliberately not close-on-exec
  ASSERT_GE(leaked, 3);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  // SIGPIPE is ignored in this process only around the launch and restored right after, so the
  // child's SigIgn mask shows whether that disposition was reset for it.
  sigaction(SIGPIPE, &ignore, &previous);
  // The shell checks its own /proc fd entry for the leaked number, then execs grep, so
  // /proc/self/status describes the process that kept the shell's signal state.
  const std::string script = "[ -e /proc/$$/fd/" + std::to_string(leaked) +
                             " ] && echo open > fd || echo closed > fd;"
                             "exec grep SigIgn /proc/self/status > signals";
  bool started = win::LaunchProcess({"/bin/sh", "-c", script}, dir.path(), win::INFINITE);
  sigaction(SIGPIPE, &previous, nullptr);
  close(leaked);
  ASSERT_TRUE(started);
  EXPECT_EQ("closed\n", ReadFile(dir.Child("fd")));
  const std::string line = ReadFile(dir.Child("signals"));
  ASSERT_EQ(0u, line.find("SigIgn:"));
  // SigIgn is a hexadecimal mask with signal n at bit n-1. The value starts after the seven
  // characters of "SigIgn:", and stoull skips the tab before it.
  unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_EQ(0u, mask & (1ull << (SIGPIPE - 1))) << line;
}

TEST(ProcessLaunchTest, WindowsProgramsRunUnderWine) {
  // Only a trailing .exe, in any case, marks a Windows program; the bare word "exe" and a name
  // ending in .exe.bak do not.
  EXPECT_TRUE(win::IsWindowsProgram("/games/HeroesSwitcher.exe"));
  EXPECT_TRUE(win::IsWindowsProgram("Setup.EXE"));
  EXPECT_FALSE(win::IsWindowsProgram("/opt/tamblin/TamblinUpdater"));
  EXPECT_FALSE(win::IsWindowsProgram("exe"));
  EXPECT_FALSE(win::IsWindowsProgram("/a/b.exe.bak"));

  {
    // With WINE unset, and below with it empty, the command is plain wine; ProgramCommand puts it
    // in front only for Windows programs and passes others through unchanged.
    ScopedEnvVar unset("WINE", nullptr);
    EXPECT_EQ("wine", win::WineProgram());
    EXPECT_EQ((std::vector<std::string>{"wine", "/g/Switcher.exe", "-run", "x"}),
              win::ProgramCommand("/g/Switcher.exe", {"-run", "x"}));
    EXPECT_EQ((std::vector<std::string>{"/opt/t/TamblinUpdater"}),
              win::ProgramCommand("/opt/t/TamblinUpdater", {}));
  }
  ScopedEnvVar empty("WINE", "");
  EXPECT_EQ("wine", win::WineProgram());
}

TEST(ProcessLaunchTest, StartsWindowsProgramsThroughTheWineOfTheEnvironment) {
  TempDir dir;
  const std::string wine = dir.Child("fake wine");
  // The fake wine writes its working folder and its arguments, one per line, into files beside
  // itself, so the test sees exactly what it was given.
  WriteScript(wine,
              "pwd -P > \"$(dirname \"$0\")/cwd\"; for a; do printf '%s\\n' \"$a\"; done > "
              "\"$(dirname \"$0\")/args\"\n");
  ScopedEnvVar use_fake("WINE", wine.c_str());
  mkdir(dir.Child("Support").c_str(), 0755);
  const std::string switcher = dir.Child("Support/HeroesSwitcher.exe");
  WriteFile(switcher, "MZ");

  ASSERT_TRUE(win::StartProgram(switcher, {"-run", "C:\\r\\a b.StormReplay"}, dir.Child("Support"),
                                win::INFINITE));
  // The program path reaches wine as the first argument, followed by the arguments unchanged,
  // spaces and backslashes included.
  EXPECT_EQ(switcher + "\n-run\nC:\\r\\a b.StormReplay\n", ReadFile(dir.Child("args")));
  EXPECT_EQ(RealPath(dir.Child("Support")) + "\n", ReadFile(dir.Child("cwd")));

  // Relative to the working folder.
  unlink(dir.Child("args").c_str());
  ASSERT_TRUE(win::StartProgram("Support/HeroesSwitcher.exe", {}, dir.path(), win::INFINITE));
  // A relative program path is handed on as given, not made absolute.
  EXPECT_EQ("Support/HeroesSwitcher.exe\n", ReadFile(dir.Child("args")));

  // A missing Windows program is not handed to Wine at all.
  unlink(dir.Child("args").c_str());
  EXPECT_FALSE(win::StartProgram(dir.Child("Support/Missing.exe"), {}, "", win::INFINITE));
  // The missing .exe is caught before wine runs: the error is ERROR_FILE_NOT_FOUND and no args
  // file appears.
  EXPECT_EQ(win::ERROR_FILE_NOT_FOUND, win::GetLastError());
  EXPECT_NE(0, access(dir.Child("args").c_str(), F_OK));
}

}  // namespace

TEST(ProcessLaunchTest, AGivenEnvironmentReplacesOurs) {
  TempDir dir;
  ScopedEnvVar ours("WINEPREFIX", "/ours");
  const std::vector<std::string> environment = {"WINEPREFIX=/the game's prefix", "ONLY=this"};
  // The given list is the whole environment, so the WINEPREFIX set here is replaced by the one in
  // the list.
  ASSERT_TRUE(win::LaunchProcess(
      {"/bin/sh", "-c", "printf '%s|%s' \"$WINEPREFIX\" \"$ONLY\" > \"$0\"", dir.Child("env")}, "",
      win::INFINITE, nullptr, &environment));
  EXPECT_EQ("/the game's prefix|this", ReadFile(dir.Child("env")));
}
