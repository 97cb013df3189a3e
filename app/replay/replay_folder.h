// Where the game keeps the player's replays.
#pragma once

#include <string>

// The Documents folder (win::GetDocumentsFolder) joined with
// "Heroes of the Storm/Accounts", under which the game writes each
// account's replays; empty when there is no Documents folder.
std::string GetReplayFolder();
