// Finding running programs and starting programs.
//
// Names and paths are UTF-8. Windows programs (".exe", the game's own) run
// under Wine, which is also why processes are known by the name in their
// argv[0]. Nothing here is elevated: every program starts as the user, and
// the `elevate` and `show` arguments, kept for the callers' sake, change
// nothing.
#pragma once

#include <cstdint>
#include <string>

// A wait time that never runs out.
constexpr uint32_t kWaitInfinite = 0xFFFFFFFF;

// The id of the first process whose executable file name (no folder) is
// exactly `exe_file`, letter case included; 0 when none.
uint32_t FindProcessByName(const std::string& exe_file);
bool IsProcessRunning(const std::string& exe_file);

// Starts `file` (one pair of enclosing double quotes is dropped) with
// `parameters`, Windows command-line text split into arguments as a Windows
// program would split it, in `directory` (the current folder when empty).
// Then waits up to `wait_ms` for the program to end (kWaitInfinite: until it
// ends; 0: not at all). True when the program started.
// Nothing in the client calls it: playback starts the switcher through
// win::StartProgram, which also hands it the Wine prefix's environment. It
// is kept, and tested, as the helper the starting of a program was named by.
bool ShellExecuteAndWait(const std::string& file, const std::string& parameters,
                         const std::string& directory, uint32_t wait_ms, bool elevate, bool show);

// Starts `program` in its own folder with `parameters` (as above; none when
// empty) and waits up to `wait_ms` for it to end. True when it started.
bool RunProgram(const std::string& program, const std::string& parameters, uint32_t wait_ms,
                bool elevate);

// True: the systems the program runs on all have the later model, in which
// starting a program elevated is a step of its own. Nothing is elevated here
// (see above), so the answer only tells callers which model they are on.
// Nothing calls it; it is kept with the other helpers of this group.
bool IsVistaOrLater();
