// Where the game keeps the player's replays, and how the main page names
// that folder.
#pragma once

#include <string>

#include "platform/win/wine_prefix.h"

// The Documents folder (win::GetDocumentsFolder) of the game's prefix
// joined with "Heroes of the Storm/Accounts", under which the game writes
// each account's replays; empty when there is no Documents folder.
std::string GetReplayFolder(const win::GamePrefix& prefix);
// The same for the prefix win::FindGamePrefix finds with the game_path
// setting.
std::string GetReplayFolder(const std::string& game_path_setting);

// What the main page shows of the replay folder it lists.
struct ReplayFolderNotice {
  // A prefix holds the game's Documents folder, or the folder exists.
  bool found = false;
  // The full path; empty without a Documents folder.
  std::string folder;
  // When found, the folder shortened (ShortFolderText); otherwise, in
  // Chinese, every place looked in (the page says what to do about it).
  std::string text;
};
ReplayFolderNotice DescribeReplayFolder(const std::string& game_path_setting);

// `path` as the page shows it: the home folder as "~", and a path of more
// than four levels below its start as its first two levels, "…" and its
// last ("~/Games/battlenet/…/Accounts").
std::string ShortFolderText(const std::string& path, const std::string& home);
