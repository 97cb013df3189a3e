// The game folder as the ".StormReplay" file association gives it: the game
// registers its switcher for replays inside its Wine prefix, and the
// switcher sits one folder below the game folder.
#pragma once

#include <string>

// The program registered for `extension` in the registry of the Wine prefix
// `prefix` (win::FindGamePrefix), as a path on this machine; empty when
// there is none, or when its Windows path would not fit the 260-unit buffer
// Windows answers in.
std::string GetStormReplayAssocExecutable(const std::string& prefix, const std::string& extension);

// Two folders above the program registered for ".StormReplay" in `prefix`;
// empty when there is none.
std::string GetGameDirFromAssociation(const std::string& prefix);
