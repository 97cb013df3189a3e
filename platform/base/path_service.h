// Where the running program lives.
#pragma once

#include <string>

namespace base {

// The folder of the running program (from /proc/self/exe), without a trailing
// '/'; empty when the link cannot be read. Tests may point it elsewhere, so
// that program-relative files (config/, debug.log, resources.pak) land in a
// folder of their own.
std::string GetExecutableDirectory();

// The user's home folder: $HOME when it is absolute, else the password
// database's; without a trailing '/'. Empty when neither is usable.
std::string GetHomeFolder();

// The user's login name: $USER when set, else the password database's;
// empty when neither is usable.
std::string GetUserName();

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute,
// else $HOME/.config; empty when neither is usable.
std::string GetUserConfigFolder();

// Replaces the answer of GetExecutableDirectory; an empty path restores the
// real one. Meant for tests; set it before other threads start.
void SetExecutableDirectoryForTesting(const std::string& folder);

}  // namespace base
