#pragma once

#include <string>

// Empties a folder: every file, link and sub-folder inside it goes, the
// folder itself stays. A symbolic link is removed, never what it points to.
// Sub-folders whose owner lacks read, write or search rights get them first,
// so that they can be emptied. There is no limit on path length or depth.
// Returns 1 when the folder could be listed, 0 otherwise; failures inside
// are passed over, and what cannot be deleted stays where it is.
int DeleteDirectoryRecursive(const std::string& folder);
