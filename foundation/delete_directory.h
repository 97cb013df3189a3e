#pragma once

#include <string>

// Empties a folder: every file, link and sub-folder inside it goes, the
// folder itself stays. A symbolic link is removed, never what it points to.
// Returns 1 when the folder could be listed, 0 otherwise; failures inside
// are passed over.
int DeleteDirectoryRecursive(const std::string& folder);
