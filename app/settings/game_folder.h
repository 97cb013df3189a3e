// Which folder the game is in when a replay is to be checked or played: the
// association's when something is there, else the game_path setting's, else
// the folder the game's installer uses in its Wine prefix. The association
// and that folder come from the game's prefix (win::FindGamePrefix).
#pragma once

#include <string>

// kPrefixGameFolder in `prefix` when it holds the game (IsGameFolder); else
// empty.
std::string PrefixDefaultGameFolder(const std::string& prefix);

// GetGameDirFromAssociation in the game's prefix when something exists at
// that path; else `game_path_setting` when something exists there; else
// PrefixDefaultGameFolder of the game's prefix; else empty.
std::string FindGameFolder(const std::string& game_path_setting);
