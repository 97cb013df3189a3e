// The Wine prefix the game lives in, and the way from its Windows paths to
// the files on this machine.
#pragma once

#include <string>

namespace win {

// $WINEPREFIX when it holds an absolute path, else ~/.wine; without a
// trailing '/'. Empty when there is no home folder to go by. Read from the
// environment on every call.
std::string WinePrefixFolder();

// True for a path that starts with a drive ("C:\...", "c:/...", "D:").
bool IsWindowsDrivePath(const std::string& path);

// The file of the prefix that a Windows drive path names: the drive's
// folder (the target of dosdevices/<x>:, resolved; drive_c for C: when the
// link is missing) with the rest of the path below it, '\' turned into '/'.
// Windows names do not mind letter case, so a level that does not exist as
// written is looked up again without regard to ASCII case. Empty for a path
// without a drive, or for a drive the prefix does not have.
std::string UnixPathFromWindowsPath(const std::string& windows_path);

}  // namespace win
