// Starting programs, standing in for ShellExecuteExW and the wait on the
// process handle it returns.
//
// Programs get an argument list, never a shell command line, so no text a
// caller passes is ever interpreted by a shell. Windows programs (".exe",
// such as the game's switcher) run under Wine.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/win/last_error.h"

namespace win {

constexpr DWORD INFINITE = 0xFFFFFFFF;

// Starts argv[0] (looked up on PATH when it names no folder) with `argv`, in
// `working_folder` (the current folder when empty). The child keeps the
// environment and the standard streams and nothing else of ours: no other
// descriptor (our instance lock and sockets stay ours), no blocked or
// ignored signal. It is always reaped, whether anybody waits for it or not,
// so it never lingers as a zombie. Then waits for it to end: up to `wait_ms`
// milliseconds, until it ends for INFINITE, not at all for 0.
// True when the program started (whatever became of it later); false when
// it could not be started: argv empty, program missing or not executable,
// working folder missing. `pid`, when given, receives the child's id.
// `environment` ("NAME=value" entries), when given, replaces ours.
bool LaunchProcess(const std::vector<std::string>& argv, const std::string& working_folder,
                   DWORD wait_ms, pid_t* pid = nullptr,
                   const std::vector<std::string>* environment = nullptr);

// True for the names of Windows programs (extension ".exe", any letter case).
bool IsWindowsProgram(const std::string& program);

// The program that runs Windows programs: $WINE when set, else "wine".
std::string WineProgram();

// The command that starts `program` with `arguments`: the program itself, or
// Wine with the program for a Windows program.
std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& arguments);

// Starts `program` as ProgramCommand says, as LaunchProcess does. A Windows
// program named by a path must exist as a file (Wine itself would start and
// only then fail); a relative path is taken from `working_folder` when one
// is given.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& working_folder, DWORD wait_ms, pid_t* pid = nullptr,
                  const std::vector<std::string>* environment = nullptr);

}  // namespace win
