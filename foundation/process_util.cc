/*
 * Looks up processes by exact executable name in a snapshot of the running processes. Programs are
 * started through win::StartProgram after the parameter text is split into arguments; RunProgram
 * starts the program in its own folder.
 */
#include "foundation/process_util.h"

#include <vector>

#include "platform/base/file_util.h"
#include "platform/win/command_line.h"
#include "platform/win/process_launch.h"
#include "platform/win/process_snapshot.h"

namespace {

std::string WithoutEnclosingQuotes(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
    return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

uint32_t FindProcessByName(const std::string& exe_file) {
  std::vector<win::ProcessEntry> processes;
  // A failed snapshot reads as no such process: it returns 0, not an error.
  if (!win::SnapshotProcesses(&processes)) return 0;
  for (const win::ProcessEntry& process : processes) {
    // Compared byte for byte, so letter case counts, and the first match wins.
    if (process.exe_file == exe_file) return process.pid;
  }
  return 0;
}

bool IsProcessRunning(const std::string& exe_file) { return FindProcessByName(exe_file) != 0; }

bool ShellExecuteAndWait(const std::string& file, const std::string& parameters,
                         const std::string& directory, uint32_t wait_ms, bool /*elevate*/,
                         bool /*show*/) {
  // Only `file` loses its enclosing quotes; RunProgram passes `program` as it is.
  return win::StartProgram(WithoutEnclosingQuotes(file), win::SplitCommandLineArguments(parameters),
                           directory, wait_ms);
}

bool RunProgram(const std::string& program, const std::string& parameters, uint32_t wait_ms,
                bool /*elevate*/) {
  return win::StartProgram(program, win::SplitCommandLineArguments(parameters),
                           base::RemoveLastComponent(program), wait_ms);
}

bool IsVistaOrLater() { return true; }
