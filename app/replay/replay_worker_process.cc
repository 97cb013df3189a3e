#include "app/replay/replay_worker_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/replay/replay_worker_protocol.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/sandbox_support.h"

extern char** environ;

namespace {

// Waits for the worker's end. An error means it is not our child (any
// more), and so no zombie either.
void Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The worker's current folder is ours at its start, so a relative path
// could name another file by the time it is read.
std::string AbsolutePath(const std::string& path) {
  if (base::IsAbsolutePath(path)) return path;
  char current[PATH_MAX];
  if (!getcwd(current, sizeof(current))) return path;
  return base::JoinPath(current, path);
}

// Which folder a path names now: one removed and made again under the same
// name is another, and a worker confined to the first cannot write in it.
std::pair<dev_t, ino_t> FolderIdentity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {0, 0};
  return {st.st_dev, st.st_ino};
}

}  // namespace

ReplayWorkerProcess::ReplayWorkerProcess(std::string program, std::chrono::milliseconds cpu_limit,
                                         std::chrono::milliseconds wall_limit)
    : program_(std::move(program)), cpu_limit_(cpu_limit), wall_limit_(wall_limit) {}

ReplayWorkerProcess::~ReplayWorkerProcess() { Stop(); }

bool ReplayWorkerProcess::Start(const std::string& work_area) {
  // Never a program looked up in the current folder.
  if (!base::IsAbsolutePath(program_)) return false;
  int ends[2];
  // Close-on-exec, so that no other program this process starts holds the
  // worker's end open: the worker must see our end close.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  // Descriptors some library opened without close-on-exec stay here too.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // The calling thread's blocked and ignored signals are no business of the
  // worker's.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigaddset(&signals, SIGPIPE);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string argument0 = program_;
  std::string argument1 = work_area;
  char* argv[] = {argument0.data(), argument1.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    return false;
  }
  pid_ = pid;
  socket_ = ends[0];
  work_area_ = work_area;
  work_area_identity_ = FolderIdentity(work_area);
  return true;
}

void ReplayWorkerProcess::Stop() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    Reap(pid_);
  }
  pid_ = 0;
}

void ReplayWorkerProcess::ReapIfEnded() {
  if (pid_ <= 0) return;
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return;
  // Ended (or not ours to wait for): its socket is of no more use.
  pid_ = 0;
  Stop();
}

std::chrono::nanoseconds ReplayWorkerProcess::CpuTime() const {
  clockid_t clock;
  timespec used = {};
  if (pid_ <= 0 || clock_getcpuclockid(pid_, &clock) != 0 || clock_gettime(clock, &used) != 0) {
    return std::chrono::nanoseconds(0);
  }
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

ReplayWorkerProcess::End ReplayWorkerProcess::AwaitEnd() {
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  // Its socket closes as it exits: the end is moments away. The leader of a
  // process with threads is reaped only once they are all gone.
  constexpr std::chrono::seconds kEndWait{10};
  const auto limit = std::chrono::steady_clock::now() + kEndWait;
  int status = 0;
  for (;;) {
    const pid_t reaped = waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_) break;
    if (reaped < 0 && errno != EINTR) {
      // Not ours to wait for any more: nothing is known of its end.
      pid_ = 0;
      return End::kOther;
    }
    if (std::chrono::steady_clock::now() >= limit) {
      Stop();
      return End::kOther;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  pid_ = 0;
  if (WIFSIGNALED(status)) return End::kSignalled;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kReplayWorkerCannotStartStatus) {
    return End::kCannotStart;
  }
  return End::kOther;
}

namespace {

uint32_t CodeOfEnd(bool cannot_start) {
  return cannot_start ? kReplayWorkerNotStarted : kReplayWorkerFailed;
}

}  // namespace

uint32_t ReplayWorkerProcess::AwaitReply(std::chrono::steady_clock::time_point start,
                                         const std::atomic<bool>* abandon, End* end) {
  // How often the worker's processor time and the abandon flag are looked
  // at while it works.
  constexpr std::chrono::milliseconds kLook{20};
  const WorkerDeadline deadline = start + wall_limit_;
  const std::chrono::nanoseconds cpu_start = CpuTime();
  for (;;) {
    if (abandon && abandon->load()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    const auto wait = std::min<std::chrono::steady_clock::duration>(kLook, deadline - now);
    pollfd ready = {socket_, POLLIN, 0};
    const int polled = poll(
        &ready, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0) {
      // The answer, or the end of a worker that died: either is whole now.
      uint32_t code = kReplayWorkerFailed;
      const WorkerReceive received = ReceiveReplayWorkerReply(socket_, deadline, &code);
      if (received == WorkerReceive::kClosed) {
        *end = AwaitEnd();
        return CodeOfEnd(*end == End::kCannotStart);
      }
      if (received != WorkerReceive::kReceived) break;
      return code;
    }
    if (CpuTime() - cpu_start > cpu_limit_) break;
  }
  Stop();
  return kReplayWorkerFailed;
}

uint32_t ReplayWorkerProcess::Exchange(const ReplayWorkerRequest& request,
                                       const std::string& work_area,
                                       std::chrono::steady_clock::time_point start,
                                       const std::atomic<bool>* abandon, End* end) {
  ReapIfEnded();
  // A kept worker that ended while idle is replaced once; a request that
  // reached a worker is never sent again here, since it may be what ended it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool fresh = pid_ == 0;
    if (fresh && !Start(work_area)) return kReplayWorkerNotStarted;
    if (SendReplayWorkerRequest(socket_, request)) return AwaitReply(start, abandon, end);
    if (fresh) {
      // Gone before it took the request: how it went tells why.
      *end = AwaitEnd();
      return CodeOfEnd(*end == End::kCannotStart);
    }
    Stop();
  }
  return kReplayWorkerFailed;
}

uint32_t ReplayWorkerProcess::ExtractMembers(const std::string& archive_path,
                                             const std::string& folder, ReplayMemberSet members,
                                             const std::atomic<bool>* abandon) {
  auto start = std::chrono::steady_clock::now();
  if (abandon && abandon->load()) return kReplayWorkerFailed;
  const ReplayWorkerRequest request = {AbsolutePath(archive_path), AbsolutePath(folder), members};
  // The worker may write only beneath the folder that holds the work
  // folder of its first request: one for another folder needs another.
  const std::string work_area = base::RemoveLastComponent(request.folder);
  if (pid_ != 0 && (work_area != work_area_ || FolderIdentity(work_area) != work_area_identity_)) {
    Stop();
  }
  End end = End::kOther;
  uint32_t code = Exchange(request, work_area, start, abandon, &end);
  // Killed by another program (or the kernel, short of memory): a fresh
  // worker, with limits of its own, reads the replay once more. This object
  // sends signals only to workers it has given up on, which never count.
  if (end == End::kSignalled && !(abandon && abandon->load())) {
    start = std::chrono::steady_clock::now();
    end = End::kOther;
    code = Exchange(request, work_area, start, abandon, &end);
  }
  return code;
}

namespace {

struct SharedWorkers {
  std::mutex lock;
  std::string program;
  std::chrono::milliseconds cpu_limit = kDefaultReplayWorkerCpuLimit;
  std::chrono::milliseconds wall_limit = kDefaultReplayWorkerWallLimit;
  // Bumped by each change of program or limits: a worker of an older one
  // is not kept once its extraction ends.
  uint64_t generation = 0;
  std::vector<std::unique_ptr<ReplayWorkerProcess>> idle;
};

// Never destroyed: a parse on another thread may still use it while the
// process exits. The workers end by themselves when our ends of their
// sockets close with the process.
SharedWorkers& Shared() {
  static SharedWorkers* shared = new SharedWorkers;
  return *shared;
}

thread_local ReplayAbandonFlag t_abandon;

// Once for the whole run: the workers go without what the kernel lacks.
void LogWhatWorkersGoWithout() {
  static std::once_flag logged;
  std::call_once(logged, [] {
    const std::string missing = base::DescribeMissingSandbox(base::GetSandboxSupport());
    if (!missing.empty()) LOG(WARNING) << "Replay workers run with " << missing;
  });
}

}  // namespace

uint32_t ExtractReplayMembersInWorker(const std::string& archive_path, const std::string& folder,
                                      ReplayMemberSet members) {
  const ReplayAbandonFlag abandon = t_abandon;
  if (abandon && abandon->load()) return kReplayWorkerFailed;
  LogWhatWorkersGoWithout();
  SharedWorkers& shared = Shared();
  std::unique_ptr<ReplayWorkerProcess> worker;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    generation = shared.generation;
    if (!shared.idle.empty()) {
      worker = std::move(shared.idle.back());
      shared.idle.pop_back();
    } else {
      const std::string program =
          shared.program.empty()
              ? base::JoinPath(base::GetExecutableDirectory(), kReplayWorkerProgramName)
              : shared.program;
      worker = std::make_unique<ReplayWorkerProcess>(program, shared.cpu_limit, shared.wall_limit);
    }
  }
  const uint32_t code = worker->ExtractMembers(archive_path, folder, members, abandon.get());
  {
    std::lock_guard<std::mutex> hold(shared.lock);
    if (generation == shared.generation) shared.idle.push_back(std::move(worker));
  }
  return code;
}

ScopedReplayAbandonFlag::ScopedReplayAbandonFlag(ReplayAbandonFlag abandon)
    : previous_(std::move(t_abandon)) {
  t_abandon = std::move(abandon);
}

ScopedReplayAbandonFlag::~ScopedReplayAbandonFlag() { t_abandon = std::move(previous_); }

namespace {

// Stops the idle workers outside the lock: each waits for its process.
void ChangeWorkers(const std::function<void(SharedWorkers&)>& change) {
  SharedWorkers& shared = Shared();
  std::vector<std::unique_ptr<ReplayWorkerProcess>> stopped;
  std::lock_guard<std::mutex> hold(shared.lock);
  change(shared);
  ++shared.generation;
  stopped.swap(shared.idle);
}

}  // namespace

void SetReplayWorkerProgram(const std::string& program) {
  ChangeWorkers([&](SharedWorkers& shared) { shared.program = program; });
}

void SetReplayWorkerTimeLimit(std::chrono::milliseconds cpu_limit,
                              std::chrono::milliseconds wall_limit) {
  ChangeWorkers([&](SharedWorkers& shared) {
    shared.cpu_limit = cpu_limit;
    shared.wall_limit = wall_limit;
  });
}
