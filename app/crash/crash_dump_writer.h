// A last word from a crashing client: on a fatal signal it writes a text
// dump (the signal, the faulting address, the registers, the stack and the
// process's mappings) into the program folder, then lets the signal's
// default action end the process as it would have without it.
//
// Nothing installs it by default; a build that wants dumps calls
// InstallCrashHandler early in main.
#pragma once

#include <signal.h>

#include <ctime>
#include <string>

// The dump's file name for a local time given as seconds since 1970 in the
// local zone: month, day, minute and second ("07030507.dmp" for 3 July at
// 09:05:07). The hour and the year are not part of it, so a later crash at
// the same minute and second of another hour replaces the earlier dump.
// Signal-safe: `out` takes at least 13 bytes and gets a NUL-ended name.
void FormatCrashDumpName(time_t local_seconds, char* out);

// What the handler knows of a crash: the signal, and when the kernel gave
// them, its details and the interrupted thread's registers (a ucontext_t).
struct CrashContext {
  int signal_number = 0;
  const siginfo_t* info = nullptr;
  const void* context = nullptr;
};

// Writes the text dump of `crash` to `path`, replacing any file there;
// nothing when the file cannot be made. Signal-safe: it allocates nothing
// and takes no lock.
void WriteCrashDump(const char* path, const CrashContext& crash);

// Sets the writer on SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT. Dumps go to
// the program folder. False when a handler could not be set.
//
// A stack overflow is reported only on a thread with a signal stack of its
// own (base::EnsureAlternateSignalStack): the installing thread gets one
// here, and every thread the client starts itself sets one up (the task
// threads, the folder watcher, the child reapers, the replay digest). The
// threads the libraries start (GLib's and WebKit's, libcurl's resolver)
// have none; an overflow there ends the process without a dump.
bool InstallCrashHandler();
// The same with the dumps in `folder`.
bool InstallCrashHandlerInFolder(const std::string& folder);
