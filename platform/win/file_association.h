// The program Windows would open a file type with, standing in for
// AssocQueryStringW with ASSOCSTR_EXECUTABLE. The game registers its file
// types inside its Wine prefix (FindGamePrefix), so the answer comes from
// that prefix's registry: the user's classes (user.reg) before the
// machine's (system.reg).
#pragma once

#include <string>

namespace win {

// The Windows path of the program that the default verb of `extension`
// (".txt"; the verb named by the class's "shell" key, else "open") runs in
// the Wine prefix `prefix`: the command's first argument, or, when it is
// not quoted, its longest leading part before a blank that names an
// existing file of the prefix. Empty when the extension has no such
// command, or for an empty prefix.
std::string AssocQueryExecutable(const std::string& prefix, const std::string& extension);

}  // namespace win
