/*
 * Starts child processes with posix_spawnp from an argument vector. Before the spawn it arranges
 * for the child to close descriptors above the standard three and to reset its signal mask and
 * dispositions. Each started child gets a detached watcher thread that blocks in waitpid and then
 * flags a shared ChildExit, so the child is reaped whether or not the caller waits. WaitForChild
 * waits on that flag with the caller's timeout. StartProgram builds the command through
 * ProgramCommand, which puts the Wine program in front of names ending in ".exe", and checks first
 * that such a program given by path is a regular file.
 */
#include "platform/win/process_launch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/base/signal_stack.h"

// The process's own environment, handed to the child when the caller gives none.
extern char** environ;

namespace win {
namespace {

// What the reaper of one child tells those who wait for it.
struct ChildExit {
  std::mutex lock;
  std::condition_variable ended_signal;
  // Guarded by `lock`; set once by the reaper thread and read by waiters as the condition_variable
  // predicate.
  bool ended = false;
};

// Every child gets a thread of its own that waits for it and so reaps it the
// moment it ends; anyone who wants to wait waits for that thread's word.
std::shared_ptr<ChildExit> WatchChild(pid_t pid) {
  // Shared between the detached thread and any waiter, so it lives as long as whichever of them
  // finishes last.
  auto exit = std::make_shared<ChildExit>();
  try {
    std::thread([pid, exit] {
      base::EnsureAlternateSignalStack();
      // Retries waitpid when a signal interrupts it; any other failure also ends the loop, and the
      // child is still marked ended.
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      std::lock_guard<std::mutex> hold(exit->lock);
      exit->ended = true;
      exit->ended_signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // std::thread throws std::system_error when no thread can be created; the null result tells
    // WaitForChild to reap by itself.
    return nullptr;
  }
  return exit;
}

void WaitForChild(pid_t pid, const std::shared_ptr<ChildExit>& exit, DWORD wait_ms) {
  // 0 means no wait at all, decided before the reaper is even looked at.
  if (wait_ms == 0) return;
  if (!exit) {
    // Without a reaper thread the only way not to leave a zombie is to wait
    // here, which is what INFINITE asks for anyway.
    if (wait_ms == INFINITE) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    return;
  }
  std::unique_lock<std::mutex> hold(exit->lock);
  if (wait_ms == INFINITE) {
    // The predicate covers spurious wakeups and a child that ended before this wait began.
    exit->ended_signal.wait(hold, [&] { return exit->ended; });
  } else {
    // Returns when the child ends or the time runs out, whichever comes first; the caller is not
    // told which.
    exit->ended_signal.wait_for(hold, std::chrono::milliseconds(wait_ms),
                                [&] { return exit->ended; });
  }
}

bool EndsWithExe(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  // Lower-cases ASCII letters only, so "GAME.EXE" and "Game.Exe" both match.
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".exe";
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  // stat follows links, so a link to a regular file counts as one.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool LaunchProcess(const std::vector<std::string>& argv, const std::string& working_folder,
                   DWORD wait_ms, pid_t* pid, const std::vector<std::string>* environment) {
  // An empty program name cannot be spawned; no last error is set on this path.
  if (argv.empty() || argv[0].empty()) return false;
  // The pointers borrow the strings' buffers, which outlive the posix_spawnp call; the trailing
  // null ends each array.
  std::vector<char*> variables;
  if (environment) {
    for (const std::string& entry : *environment)
      variables.push_back(const_cast<char*>(entry.c_str()));
    variables.push_back(nullptr);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The child changes into the folder before exec, so a missing folder makes the spawn itself
  // fail.
  if (!working_folder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  // Closes every descriptor from 3 upward in the child, leaving only stdin, stdout and stderr
  // open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t signals;
  // An empty mask unblocks every signal in the child, and the full set below resets every handler
  // to its default; the flags make posix_spawn apply both.
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  // posix_spawnp searches PATH only when args[0] holds no '/', and it returns an error number
  // rather than setting errno.
  int error = posix_spawnp(&child, args[0], &actions, &attributes, args.data(),
                           environment ? variables.data() : environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    // Copied into errno so that SetLastErrorFromErrno can translate it.
    errno = error;
    SetLastErrorFromErrno();
    return false;
  }
  if (pid) *pid = child;
  // The watcher is started even when wait_ms is 0, so the child is reaped whenever it ends.
  WaitForChild(child, WatchChild(child), wait_ms);
  return true;
}

bool IsWindowsProgram(const std::string& program) { return EndsWithExe(program); }

std::string WineProgram() {
  const char* wine = std::getenv("WINE");
  // An empty $WINE counts as unset.
  return wine && *wine ? wine : "wine";
}

std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& arguments) {
  std::vector<std::string> command;
  // For "Setup.exe" with the argument "-x" the command is WineProgram(), "Setup.exe", "-x"; any
  // other program runs directly.
  if (IsWindowsProgram(program)) command.push_back(WineProgram());
  command.push_back(program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_folder, DWORD wait_ms, pid_t* pid,
                  const std::vector<std::string>* environment) {
  // Only a Windows program given with a '/' is checked here; a bare name such as "game.exe" goes
  // to Wine as it is.
  if (IsWindowsProgram(program) && program.find('/') != std::string::npos) {
    // Example: "bin/x.exe" with working folder "/opt/g" is checked as "/opt/g/bin/x.exe"; an
    // absolute path, or an empty working folder, leaves the path as given.
    std::string located =
        program[0] == '/' || working_folder.empty() ? program : working_folder + "/" + program;
    if (!IsRegularFile(located)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return false;
    }
  }
  return LaunchProcess(ProgramCommand(program, arguments), working_folder, wait_ms, pid,
                       environment);
}

}  // namespace win
