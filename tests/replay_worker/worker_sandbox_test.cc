/*
 * Checks that the worker sandbox leaves a confined process only what copying replay members needs.
 * ConfinedChildTries forks a child that calls EnterWorkerSandbox on a work area, runs
 * TryEverything and sends an Outcomes struct back over a pipe. The parent then asserts each
 * recorded errno against what base::GetSandboxSupport says the kernel offers. The last test starts
 * the real worker through ReplayWorkerProcess, reads its /proc status and limits, and checks that
 * a different or remade work folder gets a new worker process.
 */
#include "replay_worker/worker_sandbox.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/replay/replay_worker_process.h"
#include "platform/base/sandbox_support.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// What a confined process could do: 0 for done, else the errno it met.
struct Outcomes {
  bool entered = false;
  // Holds EnterWorkerSandbox's failure text, cut to 255 bytes and zero-terminated, because the
  // struct crosses the pipe as raw bytes and cannot carry a std::string.
  char failure[256] = {};
  // Stays -1 when the NoNewPrivs field is not found.
  int no_new_privs = -1;
  // Stays RLIM_INFINITY if getrlimit fails, which the test's expectation of 0 would catch.
  rlim_t core_limit = RLIM_INFINITY;
  int socket = 0;
  int local_socket = 0;
  int program = 0;
  int fork = 0;
  int signal_to_parent = 0;
  int executable_memory = 0;
  int thread = 0;
  int write_outside = 0;
  int make_outside = 0;
  int make_inside = 0;
  int write_inside = 0;
  int remove_inside = 0;
  int write_past_size_limit = 0;
  int map_past_address_limit = 0;
};

// Must be called right after the call it judges, before anything else can overwrite errno.
int ErrnoOf(bool done) { return done ? 0 : errno; }

// Runs in the child, after the sandbox: tries each thing once.
void TryEverything(const std::string& area, const std::string& outside, bool filtered, pid_t parent,
                   Outcomes* out) {
  // Read as the kernel shows it: the filter leaves prctl out.
  const std::string status = testing_support::ReadFile("/proc/self/status");
  const size_t field = status.find("NoNewPrivs:");
  // 11 is the length of "NoNewPrivs:", so atoi starts just past the colon and skips the whitespace
  // before the number.
  if (field != std::string::npos) out->no_new_privs = atoi(status.c_str() + field + 11);
  rlimit core = {};
  // Records the hard limit (rlim_max), since a soft limit alone could be raised again by the
  // process.
  if (getrlimit(RLIMIT_CORE, &core) == 0) out->core_limit = core.rlim_max;

  const int inet = socket(AF_INET, SOCK_STREAM, 0);
  out->socket = ErrnoOf(inet >= 0);
  if (inet >= 0) close(inet);
  int pair[2];
  out->local_socket = ErrnoOf(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);

  // Without a filter, a started program would take the child's place.
  if (filtered) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    char* envp[] = {nullptr};
    execve(program, argv, envp);
    out->program = errno;  // execve only ever returns on failure
  }

  const pid_t child = fork();
  // The grandchild leaves with _exit at once, so it never runs test code or exit handlers.
  if (child == 0) _exit(0);
  out->fork = ErrnoOf(child > 0);
  // Reaps the grandchild so that no zombie is left.
  if (child > 0) waitpid(child, nullptr, 0);

  // Signal 0 delivers nothing; it only tests whether the parent may be signalled.
  out->signal_to_parent = ErrnoOf(kill(parent, 0) == 0);
  // An anonymous mapping that is both readable and executable: a filter barring executable memory
  // is expected to refuse it with EPERM.
  void* code = mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  out->executable_memory = ErrnoOf(code != MAP_FAILED);

  // The worker's own thread must still start.
  bool ran = false;
  try {
    std::thread([&ran] { ran = true; }).join();
    // -1 marks a thread that was created but did not run its body, which cannot be confused with
    // an errno.
    out->thread = ran ? 0 : -1;
  } catch (const std::system_error& e) {
    // std::thread throws system_error when the thread cannot be created, and its code carries the
    // errno.
    out->thread = e.code().value();
  }

  // Opens an existing file outside the area for writing; under Landlock the test expects EACCES.
  const int existing = open((outside + "/existing").c_str(), O_WRONLY | O_CLOEXEC);
  out->write_outside = ErrnoOf(existing >= 0);
  if (existing >= 0) close(existing);
  const int made = open((outside + "/made").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  out->make_outside = ErrnoOf(made >= 0);
  if (made >= 0) close(made);

  // Inside, a folder below the area, as the parse's work folders are.
  const std::string inside = area + "/work/replay.details";
  // O_EXCL makes the file new, so success shows a file was created inside the area rather than an
  // old one reused.
  const int copy = open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  out->make_inside = ErrnoOf(copy >= 0);
  if (copy >= 0) {
    out->write_inside = ErrnoOf(write(copy, "details", 7) == 7);
    // A single byte at offset kWorkerFileSizeLimit lies just past the file-size limit, so the test
    // expects EFBIG.
    out->write_past_size_limit =
        ErrnoOf(pwrite(copy, "x", 1, static_cast<off_t>(kWorkerFileSizeLimit)) == 1);
    close(copy);
    out->remove_inside = ErrnoOf(unlink(inside.c_str()) == 0);
  }
  // MAP_NORESERVE asks for address space without committing memory, so only the address-space
  // limit, not free memory, can refuse this mapping of exactly kWorkerAddressSpaceLimit bytes.
  void* huge = mmap(nullptr, kWorkerAddressSpaceLimit, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  out->map_past_address_limit = ErrnoOf(huge != MAP_FAILED);
}

// Confines a child of this process to `area` and has it try everything;
// the child's answer, or a failure when it gave none.
Outcomes ConfinedChildTries(const std::string& area, const std::string& outside) {
  Outcomes outcomes;
  int ends[2];
  if (pipe(ends) != 0) {
    ADD_FAILURE() << "pipe";
    return outcomes;
  }
  // Read before fork so that the child knows which process to try signalling.
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    Outcomes out;
    std::string failure;
    // Queried before entering the sandbox; TryEverything uses it to skip execve where no filter
    // would stop the program from replacing the child.
    const bool filtered = base::GetSandboxSupport().system_call_filter;
    out.entered = EnterWorkerSandbox(area, &failure);
    // copy writes at most 255 bytes and adds no terminator, so the zero-initialized array supplies
    // the final zero.
    failure.copy(out.failure, sizeof(out.failure) - 1);
    if (out.entered) TryEverything(area, outside, filtered, parent, &out);
    // The struct is sent as raw bytes; parent and child share its layout because they are the same
    // program image.
    const ssize_t written = write(ends[1], &out, sizeof(out));
    // _exit, not exit, so the child runs neither the test framework's teardown nor static
    // destructors a second time.
    _exit(written == static_cast<ssize_t>(sizeof(out)) ? 0 : 1);
  }
  close(ends[1]);
  EXPECT_GT(child, 0);
  size_t got = 0;
  // Reads until the whole struct has arrived or the child's end closes. A short read is reported
  // below as no answer.
  while (got < sizeof(outcomes)) {
    const ssize_t n =
        read(ends[0], reinterpret_cast<char*>(&outcomes) + got, sizeof(outcomes) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(ends[0]);
  int status = 0;
  // Reaps the child. A non-zero exit code means its write of the answer fell short.
  if (child > 0) waitpid(child, &status, 0);
  EXPECT_EQ(sizeof(outcomes), got) << "the confined child gave no answer";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return outcomes;
}

TEST(WorkerSandboxTest, TheConfinedProcessKeepsOnlyWhatCopyingNeeds) {
  TempDir area;
  TempDir outside;
  ASSERT_EQ(0, mkdir(area.Child("work").c_str(), 0700));
  testing_support::WriteFile(outside.Child("existing"), "the user's");
  const base::SandboxSupport support = base::GetSandboxSupport();

  const Outcomes out = ConfinedChildTries(area.path(), outside.path());
  ASSERT_TRUE(out.entered) << out.failure;
  // These hold on any kernel: no new privileges, no core files, a working thread, full use of the
  // work folder, and the file-size limit.
  EXPECT_EQ(1, out.no_new_privs);
  EXPECT_EQ(0u, out.core_limit);
  EXPECT_EQ(0, out.thread);
  EXPECT_EQ(0, out.make_inside);
  EXPECT_EQ(0, out.write_inside);
  EXPECT_EQ(0, out.remove_inside);
  EXPECT_EQ(EFBIG, out.write_past_size_limit);

  // Each call the filter bars is expected to fail with EPERM.
  if (support.system_call_filter) {
    EXPECT_EQ(EPERM, out.socket);
    EXPECT_EQ(EPERM, out.local_socket);
    EXPECT_EQ(EPERM, out.program);
    EXPECT_EQ(EPERM, out.fork);
    EXPECT_EQ(EPERM, out.signal_to_parent);
    EXPECT_EQ(EPERM, out.executable_memory);
  } else {
    std::cout << "[   NOTE   ] the kernel has no system-call filter: sockets, programs and "
                 "processes were not tried\n";
  }
  // A Landlock denial shows as EACCES, and the existing file outside the area keeps its text.
  if (support.landlock_abi > 0) {
    EXPECT_EQ(EACCES, out.write_outside);
    EXPECT_EQ(EACCES, out.make_outside);
    EXPECT_EQ("the user's", testing_support::ReadFile(outside.Child("existing")));
  } else {
    std::cout << "[   NOTE   ] the kernel has no Landlock: writes outside the work area were "
                 "not tried\n";
  }
  if (kWorkerLimitsAddressSpace) {
    EXPECT_EQ(ENOMEM, out.map_past_address_limit);
  } else {
    std::cout << "[   NOTE   ] the address sanitizer needs the address space: its limit is off\n";
  }
}

// Where the work area cannot be confined to, the process must not go on as
// if it were.
TEST(WorkerSandboxTest, AWorkAreaThatCannotBeOpenedFailsTheSandbox) {
  if (base::GetSandboxSupport().landlock_abi == 0) {
    GTEST_SKIP() << "the kernel has no Landlock";
  }
  TempDir dir;
  // The area passed does not exist, and the failure text must name it.
  const Outcomes out = ConfinedChildTries(dir.Child("missing"), dir.path());
  EXPECT_FALSE(out.entered);
  EXPECT_NE(std::string::npos, std::string(out.failure).find("missing")) << out.failure;
}

// Returns one field's value from /proc/<pid>/status with leading spaces and tabs removed, or an
// empty string if the field is absent. The search includes the newline before the name, so a field
// is found only when it is not on the first line.
std::string StatusLine(pid_t pid, const std::string& field) {
  const std::string status = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\n" + field + ":");
  if (at == std::string::npos) return std::string();
  // Skips the newline and the colon, e.g. for "Seccomp" (7 characters) the value search starts at
  // at + 9.
  const size_t start = status.find_first_not_of(" \t", at + field.size() + 2);
  return status.substr(start, status.find('\n', start) - start);
}

// The worker confines itself before its first request, to the folder its
// work folders are made in: a worker asked for another folder, or for one
// made again under the same name, is a new one.
TEST(WorkerSandboxTest, TheRunningWorkerIsConfinedToTheFolderOfItsWorkFolders) {
  const std::string replay = testing_support::SharedReplaysDir() + "/SilverCity1_85267.StormReplay";
  TempDir first;
  TempDir second;
  ASSERT_EQ(0, mkdir(first.Child("work").c_str(), 0700));
  ASSERT_EQ(0, mkdir(second.Child("work").c_str(), 0700));
  ReplayWorkerProcess worker(TAMBLIN_REPLAY_WORKER, std::chrono::seconds(30));
  ASSERT_EQ(0u, worker.ExtractMembers(replay, first.Child("work")));
  // pid() is read after the first request has run, when a worker exists.
  const pid_t pid = worker.pid();
  ASSERT_NE(0, pid);
  // In /proc status, NoNewPrivs 1 means the flag is set and Seccomp 2 means filter mode.
  EXPECT_EQ("1", StatusLine(pid, "NoNewPrivs"));
  if (base::GetSandboxSupport().system_call_filter) {
    EXPECT_EQ("2", StatusLine(pid, "Seccomp"));
  }
  const std::string limits = testing_support::ReadFile("/proc/" + std::to_string(pid) + "/limits");
  // The limits file pads its names into a column, so the spacing in the searched text must match
  // exactly.
  EXPECT_NE(std::string::npos,
            limits.find("Max file size             " + std::to_string(kWorkerFileSizeLimit)))
      << limits;
  EXPECT_NE(std::string::npos, limits.find("Max core file size        0")) << limits;
  EXPECT_FALSE(testing_support::ReadFile(first.Child("work/replay.details")).empty());

  EXPECT_EQ(0u, worker.ExtractMembers(replay, second.Child("work")));
  const pid_t second_pid = worker.pid();
  // Another work folder gives another process, since the first one stays confined to its own area.
  EXPECT_NE(pid, second_pid);
  EXPECT_FALSE(testing_support::ReadFile(second.Child("work/replay.details")).empty());

  // The same folder's name, now another folder (removed by a clean-up of
  // the temporary folders and made again).
  testing_support::RemoveTree(second.path());
  ASSERT_EQ(0, mkdir(second.path().c_str(), 0700));
  ASSERT_EQ(0, mkdir(second.Child("work").c_str(), 0700));
  // Same path, but a new directory: the pid must change again, so the worker is matched to the
  // folder itself and not to its name.
  EXPECT_EQ(0u, worker.ExtractMembers(replay, second.Child("work")));
  EXPECT_NE(second_pid, worker.pid());
  EXPECT_FALSE(testing_support::ReadFile(second.Child("work/replay.details")).empty());
}

}  // namespace
