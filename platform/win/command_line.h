// Windows command-line text as an argument list.
#pragma once

#include <string>
#include <vector>

namespace win {

// Splits the arguments part of a Windows command line (what follows the
// program name) the way the Microsoft C runtime builds argv: blanks and tabs
// separate arguments; double quotes group text and are removed; 2n
// backslashes before a quote give n backslashes and the quote acts, 2n+1
// give n backslashes and a literal quote; other backslashes are literal; a
// doubled quote inside quotes is a literal quote. "" alone is an empty
// argument. So parameters written for a Windows program (" -run \"C:\a b\"")
// reach a program started here with the same argument list.
std::vector<std::string> SplitCommandLineArguments(const std::string& text);

}  // namespace win
