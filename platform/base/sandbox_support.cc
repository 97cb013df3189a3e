#include "platform/base/sandbox_support.h"

#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace base {
namespace {

// The kernel headers of older systems lack these; the kernel's numbers
// never change.
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#endif
constexpr uint32_t kLandlockCreateRulesetVersion = 1u << 0;

}  // namespace

SandboxSupport GetSandboxSupport() {
  SandboxSupport support;
  // The filter action an error answer needs: a kernel without filters (or
  // without that action) refuses to name it.
  uint32_t action = SECCOMP_RET_ERRNO;
  support.system_call_filter = syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kLandlockCreateRulesetVersion);
  support.landlock_abi = abi > 0 ? static_cast<int>(abi) : 0;
  return support;
}

std::string DescribeMissingSandbox(const SandboxSupport& support) {
  std::string missing;
  if (!support.system_call_filter) {
    missing += "no system-call filter (seccomp): it may make sockets, start programs and fork";
  }
  if (support.landlock_abi == 0) {
    if (!missing.empty()) missing += "; ";
    missing += "no Landlock: it may write wherever the user may";
  }
  return missing;
}

}  // namespace base
