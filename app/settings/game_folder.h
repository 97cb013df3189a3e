// Which folder the game is in when a replay is to be checked or played: the
// association's when something is there, else the game_path setting's.
#pragma once

#include <string>

// GetGameDirFromAssociation when something exists at that path; else
// `game_path_setting` when something exists there; else empty.
std::string FindGameFolder(const std::string& game_path_setting);
