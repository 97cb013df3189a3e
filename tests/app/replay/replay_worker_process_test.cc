#include "app/replay/replay_worker_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/replay/replay_document.h"
#include "app/replay/replay_parser.h"
#include "app/replay/replay_worker_protocol.h"
#include "tests/support/another_user.h"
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

// A worker busy for a tenth of a second at least (inside the library's
// loop, on the loop replay); 0 when there is none.
pid_t BusyWorker() {
  for (const Process& worker : Workers()) {
    if (worker.state != 'Z' && worker.cpu_ticks >= 10) return worker.pid;
  }
  return 0;
}

// Runs `work` (an extraction of the loop replay) while another thread waits
// for its worker to loop and then does `act` to it (false: not done, try
// again), to `times` workers in turn. The workers acted on and the time
// `work` took.
struct ActedOnLoop {
  std::vector<pid_t> workers;
  steady_clock::duration took{};
};
ActedOnLoop ActOnTheLoopingWorkers(size_t times, const std::function<bool(pid_t)>& act,
                                   const std::function<void()>& work) {
  std::atomic<bool> working{true};
  std::vector<pid_t> acted;
  std::thread actor([&] {
    while (working && acted.size() < times) {
      const pid_t busy = BusyWorker();
      if (busy != 0 && std::find(acted.begin(), acted.end(), busy) == acted.end() && act(busy)) {
        acted.push_back(busy);
      }
      std::this_thread::sleep_for(milliseconds(20));
    }
  });
  const auto start = steady_clock::now();
  work();
  const auto took = steady_clock::now() - start;
  working = false;
  actor.join();
  return {acted, took};
}

size_t LinesIn(const std::string& path) {
  const std::string text = testing_support::ReadFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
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
    SetReplayWorkerTimeLimit(kDefaultReplayWorkerCpuLimit);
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

// A worker killed from outside (another program's kill -9) while it reads
// says nothing of the replay: a fresh worker reads it again, and a good
// replay parses. Only a replay that ends the fresh worker too fails, and
// then at once rather than at the time limit; the next parse starts another
// worker.
TEST_F(ReplayWorkerTest, AWorkerKilledFromOutsideHasTheReplayReadAgainByAFreshOne) {
  const std::string starts = dir_.Child("starts");
  const std::string killed_once = dir_.Child("killed-once");
  // The stand-in is killed the first time only, and is the real worker after.
  SetReplayWorkerProgram(Script("worker.sh", "echo >> '" + starts + "'\nif [ ! -e '" + killed_once +
                                                 "' ]; then : > '" + killed_once +
                                                 "'; kill -KILL $$; fi\nexec '" +
                                                 TAMBLIN_REPLAY_WORKER + "' \"$@\""));
  ExpectTheReplayParses("SilverCity1_85267.StormReplay");
  EXPECT_EQ(2u, LinesIn(starts));

  SetReplayWorkerProgram(TAMBLIN_REPLAY_WORKER);
  const milliseconds limit(120000);
  SetReplayWorkerTimeLimit(limit);
  ReplayInfo info;
  int result = kReplayParsed;
  const ActedOnLoop killed = ActOnTheLoopingWorkers(
      2, [](pid_t busy) { return kill(busy, SIGKILL) == 0; },
      [&] {
        result = ParseReplay(DamagedReplay("HanamuraSL1_89566-bzip2-loop.StormReplay"), &info);
      });
  ASSERT_EQ(2u, killed.workers.size()) << "the replay was not read again after the first kill";
  EXPECT_EQ(kReplayArchiveUnreadable, result);
  EXPECT_LT(killed.took, limit / 2);
  for (const Process& worker : Workers()) {
    for (const pid_t gone : killed.workers) EXPECT_NE(gone, worker.pid);
  }
  ExpectTheReplayParses("HanamuraSL1_89566.StormReplay");
}

// No worker to start is no fault of the replay: each parse fails as one
// whose worker could not start, saying it will be read again, and parses
// once the worker is there.
TEST_F(ReplayWorkerTest, AMissingWorkerFailsEachParseAsUnavailable) {
  SetReplayWorkerProgram(dir_.Child("no-such-worker"));
  for (int round = 0; round < 2; ++round) {
    std::string text;
    int result = -1;
    EXPECT_FALSE(ReplayToJson(Replay("SilverCity1_85267.StormReplay"), &text, &result));
    EXPECT_EQ(kReplayWorkerUnavailable, result);
    EXPECT_EQ("录像读取程序无法启动，稍后会再次读取", text);
  }
  SetReplayWorkerProgram(TAMBLIN_REPLAY_WORKER);
  ExpectTheReplayParses("SilverCity1_85267.StormReplay");
}

// Under a process limit the worker cannot start its own thread: it reads
// nothing and says so by its status, and the parse fails as one whose
// worker could not start rather than as a damaged replay.
TEST_F(ReplayWorkerTest, AWorkerThatCannotStartItsThreadFailsTheParseAsUnavailable) {
  // The limit does not bind root, so a test run by root has the worker run
  // as another user; prlimit and setpriv replace themselves, starting no
  // process of their own.
  std::string run = "exec prlimit --nproc=0 -- ";
  if (testing_support::CanActAsAnotherUser()) {
    run += "setpriv --reuid=" + std::to_string(testing_support::kAnotherUser) +
           " --regid=" + std::to_string(testing_support::kAnotherUser) + " --clear-groups -- ";
  }
  SetReplayWorkerProgram(Script("worker.sh", run + "'" + TAMBLIN_REPLAY_WORKER + "' \"$@\""));
  ReplayInfo info;
  EXPECT_EQ(kReplayWorkerUnavailable, ParseReplay(Replay("SilverCity1_85267.StormReplay"), &info));
}

// Workers that do not behave: each is a failure, and none is left running
// or unreaped. One that ends by a signal is read once more by a fresh one;
// one this process stopped for its limits is not.
TEST_F(ReplayWorkerTest, AWorkerThatEndsOrNeverAnswersIsAFailure) {
  const std::string starts = dir_.Child("starts");
  const struct {
    const char* what;
    std::string body;
    uint32_t expected;
    size_t starts;
  } cases[] = {
      {"ends at once", "exit 0", kReplayWorkerFailed, 1},
      {"aborts", "kill -ABRT $$", kReplayWorkerFailed, 2},
      {"is killed", "kill -KILL $$", kReplayWorkerFailed, 2},
      {"cannot start its thread", "exit " + std::to_string(kReplayWorkerCannotStartStatus),
       kReplayWorkerNotStarted, 1},
      {"never answers", "exec sleep 60", kReplayWorkerFailed, 1},
      {"loops", "while :; do :; done", kReplayWorkerFailed, 1},
      {"answers and then hangs", "printf '\\005\\000\\000\\000'; exec sleep 60", 5, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(starts.c_str());
    ReplayWorkerProcess worker(Script("worker.sh", "echo >> '" + starts + "'\n" + c.body),
                               milliseconds(300), milliseconds(300));
    EXPECT_EQ(c.expected,
              worker.ExtractMembers(Replay("SilverCity1_85267.StormReplay"), dir_.path()));
    EXPECT_EQ(c.starts, LinesIn(starts));
    if (c.expected != 5) {
      EXPECT_EQ(0, worker.pid());
      // The parses' own worker may be there; the stand-in is not.
      for (const Process& child : Children()) EXPECT_EQ(kWorkerName, child.name);
    }
  }
  EXPECT_EQ(kReplayWorkerNotStarted,
            ReplayWorkerProcess("relative/worker", seconds(1))
                .ExtractMembers(Replay("SilverCity1_85267.StormReplay"), dir_.path()));
}

std::string DescriptorTarget(pid_t pid, const std::string& fd) {
  char target[256] = {};
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + fd;
  return readlink(link.c_str(), target, sizeof(target) - 1) > 0 ? target : "";
}

// One worker serves parse after parse; one that ended while idle is
// replaced without failing the next parse. It holds nothing of ours but
// its socket, off its standard input and output, and the error output, and
// no other program we start inherits our end.
TEST_F(ReplayWorkerTest, TheWorkerIsKeptReplacedWhenGoneAndHoldsOnlyItsSocket) {
  const std::string replay = Replay("LostCavernTeamAllLeft1.StormReplay");
  ReplayWorkerProcess worker(TAMBLIN_REPLAY_WORKER, seconds(30));
  ASSERT_EQ(0u, worker.ExtractMembers(replay, dir_.path()));
  const pid_t first = worker.pid();
  ASSERT_NE(0, first);
  ASSERT_EQ(0u, worker.ExtractMembers(replay, dir_.path()));
  EXPECT_EQ(first, worker.pid());

  EXPECT_EQ((std::vector<std::string>{"0", "1", "2", "3"}), OpenDescriptors(first));
  EXPECT_EQ("/dev/null", DescriptorTarget(first, "0"));
  EXPECT_EQ("/dev/null", DescriptorTarget(first, "1"));
  EXPECT_EQ(DescriptorTarget(getpid(), "2"), DescriptorTarget(first, "2"));
  EXPECT_EQ(0u, DescriptorTarget(first, "3").rfind("socket:", 0));
  for (const std::string& fd : OpenDescriptors(getpid())) {
    const std::string target = DescriptorTarget(getpid(), fd);
    if (target.rfind("socket:", 0) == 0) {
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

// The archive library closes descriptor 0 whenever it fails to open an
// archive: replays it cannot open (gone, not readable, a folder) must leave
// the worker's channel as it was, so that the good replay after them parses
// in the same worker.
TEST_F(ReplayWorkerTest, AReplayTheWorkerCannotOpenLeavesTheNextOneGood) {
  const std::string good = Replay("LostCavernTeamAllLeft1.StormReplay");
  const std::string unreadable = dir_.Child("unreadable.StormReplay");
  testing_support::WriteFile(unreadable, testing_support::ReadFile(good));
  ASSERT_EQ(0, chmod(unreadable.c_str(), 0));
  const bool unreadable_holds = access(unreadable.c_str(), R_OK) != 0;
  struct {
    std::string what;
    std::string path;
  } cases[] = {
      {"missing", dir_.Child("missing.StormReplay")},
      {"a folder", dir_.path()},
      {"not readable", unreadable},
  };
  ReplayWorkerProcess worker(TAMBLIN_REPLAY_WORKER, seconds(30));
  ASSERT_EQ(0u, worker.ExtractMembers(good, dir_.path()));
  const pid_t pid = worker.pid();
  for (const auto& c : cases) {
    // Whoever may read files of mode 000 can open this one; the others
    // still show the fault.
    if (c.path == unreadable && !unreadable_holds) {
      std::cout << "[   NOTE   ] running as a user who reads files of mode 000: the unreadable "
                   "case is left out\n";
      continue;
    }
    SCOPED_TRACE(c.what);
    const uint32_t code = worker.ExtractMembers(c.path, dir_.path());
    EXPECT_NE(0u, code);
    EXPECT_NE(kReplayWorkerFailed, code);
    // Put back: left free, it would go to the next archive opened, for the
    // library's next stray close to take from under it.
    EXPECT_EQ("/dev/null", DescriptorTarget(pid, "0"));
    EXPECT_EQ(0u, worker.ExtractMembers(good, dir_.path()));
    EXPECT_EQ(pid, worker.pid());
  }
}

// Abandoned by another thread while the library loops: the extraction
// fails long before the limit and its worker is gone; a flag already set
// starts no worker at all.
TEST_F(ReplayWorkerTest, AnAbandonedExtractionEndsAtOnce) {
  const milliseconds limit(120000);
  ReplayWorkerProcess worker(TAMBLIN_REPLAY_WORKER, limit, limit);
  std::atomic<bool> abandon{false};
  uint32_t code = 0;
  const ActedOnLoop abandoned = ActOnTheLoopingWorkers(
      1, [&](pid_t) { return abandon = true; },
      [&] {
        code = worker.ExtractMembers(DamagedReplay("HanamuraSL1_89566-bzip2-loop.StormReplay"),
                                     dir_.path(), kAllReplayMembers, &abandon);
      });
  ASSERT_EQ(1u, abandoned.workers.size());
  EXPECT_EQ(kReplayWorkerFailed, code);
  EXPECT_LT(abandoned.took, limit / 2);
  EXPECT_EQ(0, worker.pid());
  for (const Process& child : Workers()) EXPECT_NE(abandoned.workers[0], child.pid);

  EXPECT_EQ(kReplayWorkerFailed, worker.ExtractMembers(Replay("SilverCity1_85267.StormReplay"),
                                                       dir_.path(), kAllReplayMembers, &abandon));
  EXPECT_EQ(0, worker.pid());
}

// The parses a thread runs under a flag are abandoned with it: the parse
// fails without a worker, and the same thread parses again once the flag
// is gone.
TEST_F(ReplayWorkerTest, ParsesUnderASetAbandonFlagFailWithoutAWorker) {
  auto abandon = std::make_shared<std::atomic<bool>>(true);
  {
    const ScopedReplayAbandonFlag scoped(abandon);
    ReplayInfo info;
    EXPECT_EQ(kReplayArchiveUnreadable,
              ParseReplay(Replay("SilverCity1_85267.StormReplay"), &info));
  }
  ExpectTheReplayParses("SilverCity1_85267.StormReplay");
}

// A worker kept waiting (for a processor on a loaded machine, for a slow
// disk) uses no processor time: however long the wait, within the wall
// limit, its answer counts.
TEST_F(ReplayWorkerTest, AWorkerThatWaitsIsNotFailedByTheProcessorLimit) {
  ReplayWorkerProcess worker(
      Script("worker.sh", "sleep 1; printf '\\000\\000\\000\\000'; exec sleep 60"),
      milliseconds(100), seconds(60));
  EXPECT_EQ(0u, worker.ExtractMembers(Replay("SilverCity1_85267.StormReplay"), dir_.path()));
  EXPECT_NE(0, worker.pid());
}

// The limit counts its worker's processor time, not the wall clock: the
// loop ends at it even where the wall limit is far away, while a worker
// that waits four times as long without using the processor still answers.
TEST_F(ReplayWorkerTest, TheLimitIsOnTheWorkersProcessorTime) {
  const milliseconds limit(500);
  const milliseconds wall(120000);
  ReplayWorkerProcess worker(TAMBLIN_REPLAY_WORKER, limit, wall);
  const auto start = steady_clock::now();
  EXPECT_EQ(kReplayWorkerFailed,
            worker.ExtractMembers(DamagedReplay("HanamuraSL1_89566-bzip2-loop.StormReplay"),
                                  dir_.path()));
  EXPECT_LT(steady_clock::now() - start, wall / 2);
  EXPECT_EQ(0, worker.pid());
  EXPECT_EQ(0u, worker.ExtractMembers(Replay("SilverCity1_85267.StormReplay"), dir_.path()));

  ReplayWorkerProcess waiting(
      Script("waiting.sh", "sleep 2; printf '\\000\\000\\000\\000'; exec sleep 60"), limit, wall);
  EXPECT_EQ(0u, waiting.ExtractMembers(Replay("SilverCity1_85267.StormReplay"), dir_.path()));
  EXPECT_NE(0, waiting.pid());
}

}  // namespace
