#include "app/replay/replay_worker_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/replay/replay_parser.h"
#include "app/replay/replay_worker_protocol.h"
#include "tests/support/temp_dir.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;
using testing_support::TempDir;

std::string Replay(const std::string& name) {
  return testing_support::SharedReplaysDir() + "/" + name;
}

std::string DamagedReplay(const std::string& name) { return Replay("damaged/" + name); }

std::string ExpectedMapName(const std::string& name) {
  std::ifstream in(Replay("expected.json"));
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
  return root[name]["mapName"].asString();
}

struct Process {
  pid_t pid = 0;
  char state = '?';
  std::string name;
  unsigned long long cpu_ticks = 0;
};

// This process's children as /proc shows them (zombies included).
std::vector<Process> Children() {
  std::vector<Process> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    Process process;
    process.pid = pid;
    process.name = stat.substr(open + 1, close - open - 1);
    int parent = 0;
    unsigned long long user = 0, system = 0;
    // Fields after the name: state, parent, then eleven more to the times.
    if (sscanf(stat.c_str() + close + 2, "%c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu",
               &process.state, &parent, &user, &system) == 4 &&
        parent == getpid()) {
      process.cpu_ticks = user + system;
      children.push_back(process);
    }
  }
  closedir(proc);
  return children;
}

// The kernel keeps the first 15 bytes of a program's name.
const std::string kWorkerName = std::string(kReplayWorkerProgramName).substr(0, 15);

std::vector<Process> Workers() {
  std::vector<Process> workers;
  for (const Process& child : Children()) {
    if (child.name == kWorkerName) workers.push_back(child);
  }
  return workers;
}

std::vector<std::string> OpenDescriptors(pid_t pid) {
  std::vector<std::string> fds;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') fds.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return fds;
}

class ReplayWorkerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetReplayWorkerProgram(TAMBLIN_REPLAY_WORKER);
    SetReplayWorkerTimeLimit(kDefaultReplayWorkerTimeLimit);
    for (const Process& child : Children()) {
      EXPECT_NE('Z', child.state) << "a zombie is left: " << child.name << " " << child.pid;
    }
  }

  // A stand-in for the worker: a shell script.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = dir_.Child(name);
    testing_support::WriteFile(path, "#!/bin/sh\n" + body + "\n");
    EXPECT_EQ(0, chmod(path.c_str(), 0700));
    return path;
  }

  void ExpectTheReplayParses(const std::string& name) {
    ReplayInfo info;
    ASSERT_EQ(kReplayParsed, ParseReplay(Replay(name), &info)) << name;
    EXPECT_EQ(ExpectedMapName(name), info.mapName);
  }

  TempDir dir_;
};

// Each damaged replay makes the archive library hang, abort or read out of
// bounds: the parse fails as an unreadable archive, by the time limit, and
// the same replay undamaged parses right after it.
TEST_F(ReplayWorkerTest, EachDamagedReplayFailsAsUnreadableAndTheNextParseWorks) {
  const milliseconds limit(2000);
  SetReplayWorkerTimeLimit(limit);
  const struct {
    const char* damaged;
    const char* original;
  } cases[] = {
      {"HanamuraSL1_89566-bzip2-loop.StormReplay", "HanamuraSL1_89566.StormReplay"},
      {"MissingWorkSetSlotId1-table-assert.StormReplay", "MissingWorkSetSlotId1.StormReplay"},
      {"CustomBattlefieldofEternity1_65006-bit-read.StormReplay",
       "CustomBattlefieldofEternity1_65006.StormReplay"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damaged);
    ReplayInfo info;
    const auto start = steady_clock::now();
    EXPECT_EQ(kReplayArchiveUnreadable, ParseReplay(DamagedReplay(c.damaged), &info));
    // Bounded by the limit, with room for a loaded machine.
    EXPECT_LT(steady_clock::now() - start, limit + seconds(10));
    ExpectTheReplayParses(c.original);
  }
  EXPECT_LE(Workers().size(), 1u);
}

// A worker killed while the library loops: the parse fails at once rather
// than at the time limit, and the next one starts another worker.
TEST_F(ReplayWorkerTest, AWorkerKilledMidParseFailsTheParse) {
  const milliseconds limit(120000);
  SetReplayWorkerTimeLimit(limit);
  std::atomic<bool> parsing{true};
  std::atomic<pid_t> killed{0};
  std::thread killer([&] {
    while (parsing && killed == 0) {
      // Busy for a tenth of a second: inside the library's loop.
      for (const Process& worker : Workers()) {
        if (worker.state != 'Z' && worker.cpu_ticks >= 10 && kill(worker.pid, SIGKILL) == 0)
          killed = worker.pid;
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
  });
  ReplayInfo info;
  const auto start = steady_clock::now();
  const int result = ParseReplay(DamagedReplay("HanamuraSL1_89566-bzip2-loop.StormReplay"), &info);
  const auto took = steady_clock::now() - start;
  parsing = false;
  killer.join();
  ASSERT_NE(0, killed.load());
  EXPECT_EQ(kReplayArchiveUnreadable, result);
  EXPECT_LT(took, limit / 2);
  for (const Process& worker : Workers()) EXPECT_NE(killed.load(), worker.pid);
  ExpectTheReplayParses("HanamuraSL1_89566.StormReplay");
}

TEST_F(ReplayWorkerTest, AMissingWorkerFailsEachParseWithoutHarm) {
  SetReplayWorkerProgram(dir_.Child("no-such-worker"));
  for (int round = 0; round < 2; ++round) {
    ReplayInfo info;
    EXPECT_EQ(kReplayArchiveUnreadable,
              ParseReplay(Replay("SilverCity1_85267.StormReplay"), &info));
  }
  SetReplayWorkerProgram(TAMBLIN_REPLAY_WORKER);
  ExpectTheReplayParses("SilverCity1_85267.StormReplay");
}

// Workers that do not behave: each is a failure, and none is left running
// or unreaped.
TEST_F(ReplayWorkerTest, AWorkerThatEndsOrNeverAnswersIsAFailure) {
  const struct {
    const char* what;
    const char* body;
    uint32_t expected;
  } cases[] = {
      {"ends at once", "exit 0", kReplayWorkerFailed},
      {"aborts", "kill -ABRT $$", kReplayWorkerFailed},
      {"never answers", "exec sleep 60", kReplayWorkerFailed},
      {"answers and then hangs", "printf '\\005\\000\\000\\000'; exec sleep 60", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayWorkerProcess worker(Script("worker.sh", c.body), milliseconds(300));
    EXPECT_EQ(c.expected,
              worker.ExtractMembers(Replay("SilverCity1_85267.StormReplay"), dir_.path()));
    if (c.expected == kReplayWorkerFailed) {
      EXPECT_EQ(0, worker.pid());
      // The parses' own worker may be there; the stand-in is not.
      for (const Process& child : Children()) EXPECT_EQ(kWorkerName, child.name);
    }
  }
  EXPECT_EQ(kReplayWorkerFailed,
            ReplayWorkerProcess("relative/worker", seconds(1))
                .ExtractMembers(Replay("SilverCity1_85267.StormReplay"), dir_.path()));
}

// One worker serves parse after parse; one that ended while idle is
// replaced without failing the next parse. It holds nothing of ours but
// its socket and the error output, and no other program we start inherits
// our end.
TEST_F(ReplayWorkerTest, TheWorkerIsKeptReplacedWhenGoneAndHoldsOnlyItsSocket) {
  const std::string replay = Replay("LostCavernTeamAllLeft1.StormReplay");
  ReplayWorkerProcess worker(TAMBLIN_REPLAY_WORKER, seconds(30));
  ASSERT_EQ(0u, worker.ExtractMembers(replay, dir_.path()));
  const pid_t first = worker.pid();
  ASSERT_NE(0, first);
  ASSERT_EQ(0u, worker.ExtractMembers(replay, dir_.path()));
  EXPECT_EQ(first, worker.pid());

  EXPECT_EQ((std::vector<std::string>{"0", "1", "2"}), OpenDescriptors(first));
  for (const std::string& fd : OpenDescriptors(getpid())) {
    char target[256] = {};
    const std::string link = "/proc/self/fd/" + fd;
    if (readlink(link.c_str(), target, sizeof(target) - 1) > 0 &&
        std::string(target).rfind("socket:", 0) == 0) {
      EXPECT_NE(0, fcntl(atoi(fd.c_str()), F_GETFD) & FD_CLOEXEC) << fd << " " << target;
    }
  }

  ASSERT_EQ(0, kill(first, SIGKILL));
  const auto deadline = steady_clock::now() + seconds(10);
  // The leader of a killed process with threads shows as a zombie before its
  // other threads are gone; only then can it be waited for. Look without
  // reaping it: the worker's owner does that.
  const auto ended = [first] {
    siginfo_t info = {};
    return waitid(P_PID, first, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == first;
  };
  while (!ended() && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(0u, worker.ExtractMembers(replay, dir_.path()));
  EXPECT_NE(first, worker.pid());
}

}  // namespace
