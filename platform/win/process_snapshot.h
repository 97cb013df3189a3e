// The running processes, standing in for a Toolhelp process snapshot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

struct ProcessEntry {
  uint32_t pid = 0;
  // The executable's file name without its folder, as Windows lists it.
  std::string exe_file;
};

// The executable file name from the bytes of /proc/<pid>/cmdline: the last
// component of argv[0], cut at '/' or '\'. Wine puts the Windows path of a
// Windows program there ("C:\Games\...\HeroesOfTheStorm_x64.exe"), which is
// why this is read rather than the kernel's 15-character "comm" name.
std::string ExeFileFromCommandLine(const std::string& cmdline);

// Every process that can be seen, in the order /proc lists them. A process
// whose argv[0] is empty is listed under its executable's name when that can
// be read; kernel threads and processes that have ended are left out.
// False when /proc cannot be read.
bool SnapshotProcesses(std::vector<ProcessEntry>* entries);

}  // namespace win
