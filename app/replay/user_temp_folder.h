// The user's own temporary folder, where replays are unpacked for parsing.
#pragma once

#include <string>

// $TMPDIR when it holds an absolute path; otherwise the user's private
// folder under /tmp (PrivateUserFolderIn).
std::string GetUserTempFolder();

// "<parent>/tamblin-<uid>", created with mode 0700 when missing. An existing
// folder of that name is used only when it is a real folder (not a link)
// owned by the user and closed to others; otherwise a new folder
// "<parent>/tamblin-<uid>-XXXXXX" (mkdtemp) takes its place for the rest of
// the run, since a folder that someone else controls, or could have written
// to, could redirect the files written there. Empty only when no folder can
// be made at all.
std::string PrivateUserFolderIn(const std::string& parent);
