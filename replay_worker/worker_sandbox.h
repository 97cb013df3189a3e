// What the replay worker keeps of the player's rights. It opens archives
// that strangers made, with a library that has read far out of bounds on
// damaged ones; should a fault ever write instead, it must find nothing to
// reach: no network, no other program, no new process, no file outside the
// client's temporary work area, and no room to fill memory or the disk.
#pragma once

#include <sys/resource.h>

#include <string>

// The largest file the worker may write: a real replay's members are a few
// MB. A copy that would grow past it fails with EFBIG.
constexpr rlim_t kWorkerFileSizeLimit = rlim_t{64} << 20;

// The address space the worker may map: its libraries, two threads' stacks
// and an archive's tables take a few tens of MB, so a table that asks for
// more than this fails to be allocated instead of taking the machine's
// memory. Not set in builds with the address sanitizer, whose shadow
// memory alone maps terabytes.
constexpr rlim_t kWorkerAddressSpaceLimit = rlim_t{512} << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kWorkerLimitsAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kWorkerLimitsAddressSpace = false;
#else
constexpr bool kWorkerLimitsAddressSpace = true;
#endif
#else
constexpr bool kWorkerLimitsAddressSpace = true;
#endif

// Confines the calling process for good, with the kernel's own means:
// no new privileges and no core dumps; the size limits above; Landlock
// where the kernel has it, so that files are written, made and removed
// only beneath `work_area` (reading stays open: replays lie anywhere);
// and a system-call filter where the kernel has one, which lets through
// what the worker and the archive library use, threads included, and
// refuses, with an error, sockets, connections, starting programs, new
// processes and signals to other processes. Call it before any other
// thread starts: Landlock binds the calling thread and those it starts.
//
// False, with what failed in `failure`, when a part the kernel offers
// could not be put in place: the caller must not go on. What the kernel
// lacks is left out without failing (base::GetSandboxSupport tells).
bool EnterWorkerSandbox(const std::string& work_area, std::string* failure);
