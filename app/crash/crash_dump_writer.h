// A last word from a crashing client: on a fatal signal it writes a text
// dump (the signal, the faulting address, the registers, the stack and the
// process's mappings) into the program folder, then lets the signal's
// default action end the process as it would have without it.
//
// Nothing installs it by default; a build that wants dumps calls
// InstallCrashHandler early in main.
#pragma once

#include <ctime>
#include <string>

// The dump's file name for a local time given as seconds since 1970 in the
// local zone: month, day, minute and second ("07030507.dmp" for 3 July at
// 09:05:07). The hour and the year are not part of it, so a later crash at
// the same minute and second of another hour replaces the earlier dump.
// Signal-safe: `out` takes at least 13 bytes and gets a NUL-ended name.
void FormatCrashDumpName(time_t local_seconds, char* out);

// Sets the writer on SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, running on
// a stack of its own so that a stack overflow can still be reported. Dumps
// go to the program folder. False when a handler could not be set.
bool InstallCrashHandler();
// The same with the dumps in `folder`.
bool InstallCrashHandlerInFolder(const std::string& folder);
