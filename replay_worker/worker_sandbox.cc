#include "replay_worker/worker_sandbox.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sched.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/base/sandbox_support.h"

namespace {

// Landlock's numbers that the system's kernel headers may be too old to
// name; the kernel's numbers never change.
#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif
constexpr uint64_t kLandlockTruncate = 1ull << 14;                // version 3
constexpr uint64_t kLandlockIoctlDev = 1ull << 15;                // version 5
constexpr uint64_t kLandlockBindTcp = 1ull << 0;                  // version 4, network
constexpr uint64_t kLandlockConnectTcp = 1ull << 1;               // version 4, network
constexpr uint64_t kLandlockScopeAbstractUnixSocket = 1ull << 0;  // version 6
constexpr uint64_t kLandlockScopeSignal = 1ull << 1;              // version 6

// The ruleset's attributes at their newest; an older kernel takes the
// longer form as long as what it does not know is zero.
struct RulesetAttributes {
  uint64_t handled_access_fs = 0;
  uint64_t handled_access_net = 0;
  uint64_t scoped = 0;
};

bool Failed(std::string* failure, const char* step, int error) {
  *failure = std::string(step) + ": " + std::strerror(error);
  return false;
}

// Lowers both limits of `resource` to `limit`, or keeps a lower hard one.
bool Limit(int resource, rlim_t limit) {
  rlimit current = {};
  if (getrlimit(resource, &current) != 0) return false;
  if (current.rlim_max != RLIM_INFINITY && current.rlim_max < limit) limit = current.rlim_max;
  const rlimit wanted = {limit, limit};
  return setrlimit(resource, &wanted) == 0;
}

bool LimitSizes(std::string* failure) {
  if (!Limit(RLIMIT_CORE, 0)) return Failed(failure, "core dump limit", errno);
  if (!Limit(RLIMIT_FSIZE, kWorkerFileSizeLimit)) return Failed(failure, "file size limit", errno);
  // A write past the limit fails with EFBIG instead of ending the worker
  // with a signal, so that the copy is answered as failed.
  if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) return Failed(failure, "SIGXFSZ", errno);
  if (kWorkerLimitsAddressSpace && !Limit(RLIMIT_AS, kWorkerAddressSpaceLimit)) {
    return Failed(failure, "address space limit", errno);
  }
  return true;
}

// Lets `access` through beneath `path` (a folder) or at it (a file).
bool AllowBeneath(int ruleset, const char* path, uint64_t access) {
  const int fd = open(path, O_PATH | O_CLOEXEC);
  if (fd < 0) return false;
  landlock_path_beneath_attr rule = {};
  rule.allowed_access = access;
  rule.parent_fd = fd;
  const long added = syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
  const int error = errno;
  close(fd);
  errno = error;
  return added == 0;
}

bool ConfineWrites(const std::string& work_area, int abi, std::string* failure) {
  RulesetAttributes attributes;
  // Everything that changes the file system, and starting programs; the
  // two kinds of reading stay out, and so open everywhere.
  attributes.handled_access_fs =
      LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
      LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR |
      LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
      LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (abi >= 2) attributes.handled_access_fs |= LANDLOCK_ACCESS_FS_REFER;
  if (abi >= 3) attributes.handled_access_fs |= kLandlockTruncate;
  if (abi >= 5) attributes.handled_access_fs |= kLandlockIoctlDev;
  if (abi >= 4) attributes.handled_access_net = kLandlockBindTcp | kLandlockConnectTcp;
  if (abi >= 6) attributes.scoped = kLandlockScopeAbstractUnixSocket | kLandlockScopeSignal;

  const int ruleset =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof(attributes), 0));
  if (ruleset < 0) return Failed(failure, "Landlock ruleset", errno);
  // The copies: a stale one removed, a new one made and written.
  uint64_t copies =
      LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_REMOVE_FILE;
  if (abi >= 3) copies |= kLandlockTruncate;
  bool confined = AllowBeneath(ruleset, work_area.c_str(), copies);
  if (!confined) {
    const int error = errno;
    Failed(failure, ("Landlock work area " + work_area).c_str(), error);
  } else if (!AllowBeneath(ruleset, "/dev/null", LANDLOCK_ACCESS_FS_WRITE_FILE)) {
    // Put back on descriptor 0 after each request, opened for both ways.
    confined = Failed(failure, "Landlock /dev/null", errno);
  } else if (syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) {
    confined = Failed(failure, "Landlock", errno);
  }
  close(ruleset);
  return confined;
}

// A condition on argument `index` of a call; libseccomp's own macros leave
// the second value out when there is none.
scmp_arg_cmp Argument(unsigned index, scmp_compare compare, scmp_datum_t a, scmp_datum_t b = 0) {
  return scmp_arg_cmp{index, compare, a, b};
}

// Adds rules to a filter, keeping the first that failed.
class Rules {
 public:
  explicit Rules(scmp_filter_ctx filter) : filter_(filter) {}
  // libseccomp leaves out calls the machine does not have.
  void Add(uint32_t action, int call) { Check(seccomp_rule_add(filter_, action, call, 0), call); }
  void Add(uint32_t action, int call, scmp_arg_cmp argument) {
    Check(seccomp_rule_add(filter_, action, call, 1, argument), call);
  }
  // Empty when every rule was added.
  const std::string& failure() const { return failure_; }

 private:
  void Check(int result, int call) {
    if (result == 0 || !failure_.empty()) return;
    char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, call);
    failure_ = std::string("seccomp rule for ") + (name ? name : std::to_string(call)) + ": " +
               std::strerror(-result);
    free(name);
  }

  scmp_filter_ctx filter_;
  std::string failure_;
};

bool FilterSystemCalls(std::string* failure) {
  // A call not named below fails as one the kernel lacks, which the C
  // library and the sanitizers already meet with a fallback or an error.
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(ENOSYS));
  if (!filter) return Failed(failure, "seccomp", ENOMEM);
  const uint32_t allow = SCMP_ACT_ALLOW;
  const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
  const scmp_datum_t self = static_cast<scmp_datum_t>(getpid());
  Rules rules(filter);

  // Files: the archive read, its members copied, the channel's messages.
  for (const int call :
       {SCMP_SYS(read),       SCMP_SYS(write),       SCMP_SYS(readv),      SCMP_SYS(writev),
        SCMP_SYS(pread64),    SCMP_SYS(pwrite64),    SCMP_SYS(lseek),      SCMP_SYS(_llseek),
        SCMP_SYS(close),      SCMP_SYS(close_range), SCMP_SYS(open),       SCMP_SYS(openat),
        SCMP_SYS(fstat),      SCMP_SYS(newfstatat),  SCMP_SYS(stat),       SCMP_SYS(lstat),
        SCMP_SYS(statx),      SCMP_SYS(fstatfs),     SCMP_SYS(fcntl),      SCMP_SYS(dup),
        SCMP_SYS(dup2),       SCMP_SYS(dup3),        SCMP_SYS(unlink),     SCMP_SYS(unlinkat),
        SCMP_SYS(access),     SCMP_SYS(faccessat),   SCMP_SYS(faccessat2), SCMP_SYS(readlink),
        SCMP_SYS(readlinkat), SCMP_SYS(getdents64),  SCMP_SYS(getcwd),     SCMP_SYS(fadvise64),
        SCMP_SYS(fsync),      SCMP_SYS(fdatasync),   SCMP_SYS(poll),       SCMP_SYS(ppoll),
        SCMP_SYS(recvfrom),   SCMP_SYS(recvmsg),     SCMP_SYS(sendto),     SCMP_SYS(sendmsg)}) {
    rules.Add(allow, call);
  }
  // Memory, never executable: nothing is loaded once the worker runs.
  for (const int call : {SCMP_SYS(mmap), SCMP_SYS(mprotect)}) {
    rules.Add(allow, call, Argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    rules.Add(refuse, call, Argument(2, SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC));
  }
  for (const int call : {SCMP_SYS(munmap), SCMP_SYS(mremap), SCMP_SYS(brk), SCMP_SYS(madvise)}) {
    rules.Add(allow, call);
  }
  // The undefined-behaviour sanitizer tells readable memory by writing it
  // into a pipe of its own; a pipe reaches nothing outside the process.
  for (const int call : {SCMP_SYS(pipe), SCMP_SYS(pipe2)}) rules.Add(allow, call);
  // Threads, the process's own signals, time and who it is.
  for (const int call : {SCMP_SYS(futex),
                         SCMP_SYS(set_robust_list),
                         SCMP_SYS(rseq),
                         SCMP_SYS(set_tid_address),
                         SCMP_SYS(exit),
                         SCMP_SYS(exit_group),
                         SCMP_SYS(rt_sigaction),
                         SCMP_SYS(rt_sigprocmask),
                         SCMP_SYS(rt_sigreturn),
                         SCMP_SYS(sigaltstack),
                         SCMP_SYS(restart_syscall),
                         SCMP_SYS(sched_yield),
                         SCMP_SYS(sched_getaffinity),
                         SCMP_SYS(nanosleep),
                         SCMP_SYS(clock_nanosleep),
                         SCMP_SYS(clock_gettime),
                         SCMP_SYS(clock_getres),
                         SCMP_SYS(gettimeofday),
                         SCMP_SYS(getpid),
                         SCMP_SYS(gettid),
                         SCMP_SYS(getuid),
                         SCMP_SYS(geteuid),
                         SCMP_SYS(getgid),
                         SCMP_SYS(getegid),
                         SCMP_SYS(getrandom),
                         SCMP_SYS(uname),
                         SCMP_SYS(getrlimit),
                         SCMP_SYS(getrusage),
                         SCMP_SYS(sysinfo)}) {
    rules.Add(allow, call);
  }
  // Limits are read (and could only be lowered) for this process alone.
  rules.Add(allow, SCMP_SYS(prlimit64), Argument(0, SCMP_CMP_EQ, 0));
  rules.Add(refuse, SCMP_SYS(prlimit64), Argument(0, SCMP_CMP_NE, 0));
  // Signals only to itself (an abort, a sanitizer's report): never to the
  // client, its process group or anyone else of the user's.
  for (const int call : {SCMP_SYS(kill), SCMP_SYS(tgkill)}) {
    rules.Add(allow, call, Argument(0, SCMP_CMP_EQ, self));
    rules.Add(refuse, call, Argument(0, SCMP_CMP_NE, self));
  }
  // A clone is let through for a thread only. clone3 passes its flags in
  // memory the filter cannot read: it is left to fail as missing (the
  // default), and the C library falls back to clone.
  constexpr scmp_datum_t kThreadFlags = CLONE_THREAD | CLONE_NEWNS | CLONE_NEWUTS | CLONE_NEWIPC |
                                        CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET |
                                        CLONE_NEWCGROUP;
  rules.Add(allow, SCMP_SYS(clone), Argument(0, SCMP_CMP_MASKED_EQ, kThreadFlags, CLONE_THREAD));
  rules.Add(refuse, SCMP_SYS(clone), Argument(0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0));
  // No terminal control either: on a terminal as its error output, the
  // worker could type into the user's shell.
  rules.Add(SCMP_ACT_ERRNO(ENOTTY), SCMP_SYS(ioctl));
  // Named refusals, so that they say "not permitted".
  for (const int call :
       {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen),
        SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork),
        SCMP_SYS(vfork), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
        SCMP_SYS(unshare), SCMP_SYS(setns), SCMP_SYS(pidfd_open), SCMP_SYS(io_uring_setup)}) {
    rules.Add(refuse, call);
  }
  if (!rules.failure().empty()) {
    seccomp_release(filter);
    *failure = rules.failure();
    return false;
  }
  // Every thread, should one have started already.
  int loaded = seccomp_attr_set(filter, SCMP_FLTATR_CTL_TSYNC, 1);
  if (loaded == 0) loaded = seccomp_load(filter);
  seccomp_release(filter);
  if (loaded != 0) return Failed(failure, "seccomp", -loaded);
  return true;
}

}  // namespace

bool EnterWorkerSandbox(const std::string& work_area, std::string* failure) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Failed(failure, "no_new_privs", errno);
  if (!LimitSizes(failure)) return false;
  const base::SandboxSupport support = base::GetSandboxSupport();
  if (support.landlock_abi > 0 && !ConfineWrites(work_area, support.landlock_abi, failure)) {
    return false;
  }
  // Last, so that the filter need not let Landlock's own calls through.
  if (support.system_call_filter && !FilterSystemCalls(failure)) return false;
  return true;
}
