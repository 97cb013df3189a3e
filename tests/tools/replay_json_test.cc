// replay-json as a developer runs it, over damaged and sound replays.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun RunReplayJson(const std::string& arguments) {
  ToolRun run;
  FILE* pipe =
      popen((std::string(TAMBLIN_REPLAY_JSON) + " " + arguments + " 2>/dev/null").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Every damaged replay is reported as an archive that cannot be read, by
// the worker's time limit, and the sound replay after them is printed whole.
TEST(ReplayJsonTest, DamagedReplaysFailAndTheOthersArePrinted) {
  const std::string replays = testing_support::SharedReplaysDir();
  const char* const damaged[] = {
      "HanamuraSL1_89566-bzip2-loop.StormReplay",
      "MissingWorkSetSlotId1-table-assert.StormReplay",
      "CustomBattlefieldofEternity1_65006-bit-read.StormReplay",
  };
  std::string arguments;
  for (const char* name : damaged) arguments += Quoted(replays + "/damaged/" + name) + " ";
  const std::string sound = replays + "/SilverCity1_85267.StormReplay";
  arguments += Quoted(sound);

  const auto start = std::chrono::steady_clock::now();
  const ToolRun run = RunReplayJson(arguments);
  // One hang at the default limit of five seconds, with room for a loaded
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(1, run.status) << run.output;
  for (const char* name : damaged) {
    EXPECT_NE(std::string::npos,
              run.output.find(replays + "/damaged/" + name + ": 2\n解析录像文件出错：2\n"))
        << name << "\n"
        << run.output;
  }
  const size_t parsed = run.output.find(sound + ": 0\n");
  ASSERT_NE(std::string::npos, parsed) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("Silver City", parsed)) << run.output;
}

}  // namespace
