// The client program started as the user starts it, from a program folder
// of the test's own (so that its settings, login store and log stay in the
// test's temp root), and stopped again. No X here: test files that work
// the client's windows in their own process include this too.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace program_test {

// A copy of the program with the page bundle and the web-process module
// beside it. A copy, not a link: the program finds its folder through
// /proc/self/exe, which names a link's target.
inline std::string MakeProgramFolder(const std::string& folder) {
  const std::string build = TAMBLIN_BUILD_DIR;
  mkdir(folder.c_str(), 0755);
  const std::string program = folder + "/TamblinClient";
  const std::string copy = "cp '" + build + "/TamblinClient' '" + program + "'";
  if (std::system(copy.c_str()) != 0) return "";
  symlink((build + "/resources.pak").c_str(), (folder + "/resources.pak").c_str());
  symlink((build + "/render").c_str(), (folder + "/render").c_str());
  return program;
}

// The same with the settings file the program will find, holding `settings`.
inline std::string MakeProgramFolderWithSettings(const std::string& folder,
                                                 const std::string& settings) {
  const std::string program = MakeProgramFolder(folder);
  if (program.empty()) return "";
  mkdir((folder + "/config").c_str(), 0755);
  testing_support::WriteFile(folder + "/config/HosSetting.tbcfg", settings);
  return program;
}

inline pid_t Start(const std::string& program) {
  pid_t pid = 0;
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
  return pid;
}

// Start, with `library` loaded ahead of the program's own (LD_PRELOAD).
inline pid_t StartPreloading(const std::string& program, const std::string& library) {
  setenv("LD_PRELOAD", library.c_str(), 1);
  const pid_t pid = Start(program);
  unsetenv("LD_PRELOAD");
  return pid;
}

// The exit status, or -1 when the process has not ended within `seconds`.
inline int WaitForExit(pid_t pid, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

inline void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (WaitForExit(pid, 20) < 0) {
    kill(pid, SIGKILL);
    WaitForExit(pid, 20);
  }
}

}  // namespace program_test
