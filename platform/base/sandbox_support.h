// What the running kernel offers to confine a process: the replay worker
// confines itself with all of it, and the client says once what its
// workers go without.
#pragma once

#include <string>

namespace base {

struct SandboxSupport {
  // System-call filters (seccomp) whose refusals answer with an error.
  bool system_call_filter = false;
  // Landlock's version; 0 when the kernel has none (too old, or switched
  // off at boot).
  int landlock_abi = 0;
};

SandboxSupport GetSandboxSupport();

// What a process confined with `support` goes without, for the log; empty
// when nothing is missing.
std::string DescribeMissingSandbox(const SandboxSupport& support);

}  // namespace base
