// The user's own temporary folder, where replays are unpacked for parsing.
#pragma once

#include <string>

// $TMPDIR when it holds an absolute path; otherwise the user's private
// folder under /tmp (PrivateUserFolderIn).
std::string GetUserTempFolder();

// "<parent>/tamblin-<uid>", created with mode 0700 when missing. An existing
// folder of that name is used only when it is a real folder (not a link)
// owned by the user, and is closed to others if it was not; anything else
// gives an empty path, since a folder that someone else controls could
// redirect the files written there.
std::string PrivateUserFolderIn(const std::string& parent);
