#include "platform/win/process_snapshot.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/win/process_test_util.h"

extern char** environ;

namespace {

// The literal's bytes, embedded zeros included.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST(ProcessSnapshotTest, NameIsTheLastComponentOfArgvZero) {
  const struct {
    std::string cmdline;
    const char* name;
  } cases[] = {
      {Bytes("/usr/bin/sleep\0"
             "30\0"),
       "sleep"},
      {Bytes("C:\\Program Files\\Heroes of the "
             "Storm\\Versions\\Base1\\HeroesOfTheStorm_x64.exe\0-x\0"),
       "HeroesOfTheStorm_x64.exe"},
      {Bytes("Z:/games/a\\HeroesOfTheStorm.exe\0"), "HeroesOfTheStorm.exe"},
      {"bash", "bash"},
      {Bytes("\0arg\0"), ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.name, win::ExeFileFromCommandLine(c.cmdline)) << c.cmdline;
}

TEST(ProcessSnapshotTest, ListsUsAndProcessesUnderTheirWindowsName) {
  // What Wine does: argv[0] holds the Windows path of the program.
  const char* argv[] = {"C:\\Games\\Heroes of the Storm\\HeroesOfTheStorm_x64.exe", "30", nullptr};
  pid_t child = 0;
  ASSERT_EQ(0,
            posix_spawn(&child, "/bin/sleep", nullptr, nullptr, const_cast<char**>(argv), environ));

  // The child shows its new argv only once its exec is through, and the
  // machine may be busy: look again until it does.
  bool found_self = false, found_child = false;
  EXPECT_TRUE(testing_support::Eventually([&] {
    std::vector<win::ProcessEntry> processes;
    EXPECT_TRUE(win::SnapshotProcesses(&processes));
    found_self = found_child = false;
    for (const auto& process : processes) {
      EXPECT_FALSE(process.exe_file.empty());
      if (process.pid == static_cast<uint32_t>(getpid()))
        found_self = process.exe_file == "platform_tests";
      if (process.pid == static_cast<uint32_t>(child))
        found_child = process.exe_file == "HeroesOfTheStorm_x64.exe";
    }
    return found_self && found_child;
  }));
  EXPECT_TRUE(found_self);
  EXPECT_TRUE(found_child);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
