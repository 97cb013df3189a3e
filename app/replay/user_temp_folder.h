// The user's own temporary folder, where replays are unpacked for parsing.
#pragma once

#include <string>

// $TMPDIR when it is a folder the user may make files in; otherwise the
// user's private folder (win::PrivateUserFolderIn) under /tmp, or in the
// configuration folder where another user holds the one under /tmp. Empty
// only when none of them can be used.
std::string GetUserTempFolder();
