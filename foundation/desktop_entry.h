// The parts of the desktop-entry file format that an autostart entry needs:
// the Exec command line and the escapes of string values.
#pragma once

#include <map>
#include <string>
#include <vector>

// The Exec command line that runs `argv`: arguments separated by blanks,
// each one quoted when it holds a reserved character (inside the quotes '"',
// '`', '$' and '\' are escaped with '\'), every '%' doubled so that none
// reads as a field code. An empty argument is written as "".
std::string FormatExecCommand(const std::vector<std::string>& argv);

// The arguments of an Exec command line, undoing FormatExecCommand ("%%"
// gives '%'; field codes such as %f are kept as written). False for an
// unterminated quote or a stray escape.
bool ParseExecCommand(const std::string& command, std::vector<std::string>* argv);

// String values as a desktop-entry file writes them: '\' as "\\", line feed,
// tab and carriage return as "\n", "\t", "\r", so that a value stays on one
// line. Unescaping also reads "\s" as a blank; an unknown escape is kept.
std::string EscapeDesktopString(const std::string& value);
std::string UnescapeDesktopString(const std::string& value);

// The keys and raw (still escaped) values of the "[Desktop Entry]" group of
// a file's text; the first of two equal keys counts. Comments, blank lines
// and other groups are passed over.
std::map<std::string, std::string> ReadDesktopEntryGroup(const std::string& text);
