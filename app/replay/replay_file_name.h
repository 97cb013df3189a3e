// The pieces of a replay's path the replay list and the rename work with,
// split the way the base library's FilePath splits them ('/' separators).
#pragma once

#include <string>

// The extension every replay file has, letter case counting.
constexpr char kReplayExtension[] = ".StormReplay";

// The extension of the path's last component, with its dot: from the last
// '.' on ("a.b.StormReplay" -> ".StormReplay", ".StormReplay" ->
// ".StormReplay"); empty when there is no dot, and for "." and "..".
std::string FileExtension(const std::string& path);

// The last component without its extension ("/R/a.b.StormReplay" -> "a.b").
std::string FileTitle(const std::string& path);

// The folder holding the path's last component: trailing separators are
// dropped first, "/" stays "/", and a path without a folder gives ".".
std::string ParentFolder(const std::string& path);

// Whether Windows takes a file of this name for a device (CON, PRN, AUX,
// NUL, COM1-COM9, LPT1-LPT9, in any letter case): the part before the first
// '.', without the spaces that end it, is one of them ("nul", "Con.txt",
// "lpt1 .a.b"). The game under Wine cannot open such a file.
bool IsWindowsDeviceName(const std::string& name);

// `name` inside `folder`, with one separator between them; a folder of "."
// gives the name alone.
std::string AppendToFolder(const std::string& folder, const std::string& name);
