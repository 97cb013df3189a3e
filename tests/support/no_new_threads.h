// Runs test code where no thread or process can be started, as under a
// user's process limit: in a child process whose limit is 0. The limit does
// not bind root, so a test run by root has the child act as another user.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>

#include "tests/support/another_user.h"

namespace testing_support {

// Lifts the limit again inside RunWithoutNewThreads's child.
inline bool AllowNewThreads() {
  rlimit limit = {};
  if (getrlimit(RLIMIT_NPROC, &limit) != 0) return false;
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// True when `body` returned true in the child; false when it returned false,
// threw, or the child ended by a signal (an abort). The body reports its
// own failures on standard error.
inline bool RunWithoutNewThreads(const std::function<bool()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    rlimit limit = {};
    getrlimit(RLIMIT_NPROC, &limit);
    limit.rlim_cur = 0;
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(3);
    if (CanActAsAnotherUser() &&
        (setgroups(0, nullptr) != 0 || setresgid(kAnotherUser, kAnotherUser, kAnotherUser) != 0 ||
         setresuid(kAnotherUser, kAnotherUser, kAnotherUser) != 0)) {
      _exit(4);
    }
    // Nothing may leave the child: the test framework would go on in it.
    bool passed = false;
    try {
      passed = body();
    } catch (const std::exception& thrown) {
      std::fprintf(stderr, "the child threw: %s\n", thrown.what());
    } catch (...) {
      std::fprintf(stderr, "the child threw\n");
    }
    std::fflush(nullptr);
    _exit(passed ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status)) {
    std::fprintf(stderr, "the child ended by signal %d\n",
                 WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testing_support
