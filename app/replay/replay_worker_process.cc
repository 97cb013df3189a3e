#include "app/replay/replay_worker_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <utility>

#include "app/replay/replay_worker_protocol.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"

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

}  // namespace

ReplayWorkerProcess::ReplayWorkerProcess(std::string program, std::chrono::milliseconds time_limit)
    : program_(std::move(program)), time_limit_(time_limit) {}

ReplayWorkerProcess::~ReplayWorkerProcess() { Stop(); }

bool ReplayWorkerProcess::Start() {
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
  char* argv[] = {argument0.data(), nullptr};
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

uint32_t ReplayWorkerProcess::ExtractMembers(const std::string& archive_path,
                                             const std::string& folder, ReplayMemberSet members) {
  const WorkerDeadline deadline = std::chrono::steady_clock::now() + time_limit_;
  const ReplayWorkerRequest request = {AbsolutePath(archive_path), AbsolutePath(folder), members};
  ReapIfEnded();
  bool sent = false;
  // A kept worker that ended while idle is replaced once; a request that
  // reached a worker is never sent again, since it may be what ended it.
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    const bool fresh = pid_ == 0;
    if (fresh && !Start()) return kReplayWorkerFailed;
    sent = SendReplayWorkerRequest(socket_, request);
    if (!sent) {
      Stop();
      if (fresh) return kReplayWorkerFailed;
    }
  }
  if (!sent) return kReplayWorkerFailed;

  uint32_t code = kReplayWorkerFailed;
  if (ReceiveReplayWorkerReply(socket_, deadline, &code) != WorkerReceive::kReceived) {
    Stop();
    return kReplayWorkerFailed;
  }
  return code;
}

namespace {

struct SharedWorker {
  std::mutex lock;
  std::string program;
  std::chrono::milliseconds time_limit = kDefaultReplayWorkerTimeLimit;
  std::unique_ptr<ReplayWorkerProcess> process;
};

// Never destroyed: a parse on another thread may still use it while the
// process exits. The worker ends by itself when our end of its socket
// closes with the process.
SharedWorker& Shared() {
  static SharedWorker* shared = new SharedWorker;
  return *shared;
}

}  // namespace

uint32_t ExtractReplayMembersInWorker(const std::string& archive_path, const std::string& folder,
                                      ReplayMemberSet members) {
  SharedWorker& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  if (!shared.process) {
    const std::string program =
        shared.program.empty()
            ? base::JoinPath(base::GetExecutableDirectory(), kReplayWorkerProgramName)
            : shared.program;
    shared.process = std::make_unique<ReplayWorkerProcess>(program, shared.time_limit);
  }
  return shared.process->ExtractMembers(archive_path, folder, members);
}

void SetReplayWorkerProgram(const std::string& program) {
  SharedWorker& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  shared.program = program;
  shared.process.reset();
}

void SetReplayWorkerTimeLimit(std::chrono::milliseconds time_limit) {
  SharedWorker& shared = Shared();
  std::lock_guard<std::mutex> hold(shared.lock);
  shared.time_limit = time_limit;
  shared.process.reset();
}
