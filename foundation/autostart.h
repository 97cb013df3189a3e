// Starting the program with the user's session: the autostart value of a
// name is the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop ($HOME/.config when that
// variable is unset or not absolute), read afresh on every call.
//
// Names are file names: an empty name, or one holding '/' or naming "." or
// "..", is never set and is never written.
#pragma once

#include <string>

// True when the entry exists, is a visible application entry, and an
// argument of its Exec command contains the program's own full path,
// compared without regard to letter case.
bool IsAutoStartSet(const std::string& name);

// Writes the entry so that the session runs the program's own full path with
// `parameters` (Windows command-line text, such as "-silent"), or, with a
// `command`, that command line (Windows command-line text) followed by the
// parameters. Missing folders are made; an existing entry is replaced
// whole, in one step. Nothing is written when the program's path is unknown.
void SetAutoStart(const std::string& name, const std::string* command,
                  const std::string& parameters);

// SetAutoStart when `enable` is true, RemoveAutoStart otherwise.
void EnableAutoStart(const std::string& name, bool enable, const std::string* command,
                     const std::string& parameters);

// Deletes the entry; a missing one stays missing.
void RemoveAutoStart(const std::string& name);

// Where the entry of `name` lives; empty for names that cannot be entries or
// when no configuration folder is known.
std::string AutoStartEntryPath(const std::string& name);
