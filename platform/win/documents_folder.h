// The user's Documents folder, where the shell would have it.
//
// The game runs under Wine and writes its files into the Documents folder of
// its Wine prefix, so that folder is the Documents folder whenever a prefix
// holds the game's folder there; otherwise it is the desktop's own (XDG)
// documents folder.
#pragma once

#include <string>

#include "platform/win/wine_prefix.h"

namespace win {

// The Documents folder of the game's prefix (prefix.documents) when it has
// one; otherwise the desktop's (DesktopDocumentsFolder).
std::string GetDocumentsFolder(const GamePrefix& prefix);

// XDG_DOCUMENTS_DIR of user-dirs.dirs in $XDG_CONFIG_HOME (default
// ~/.config), else ~/Documents. The folder need not exist. Empty when there
// is no home folder to go by. The environment and user-dirs.dirs are read on
// every call.
std::string DesktopDocumentsFolder();

}  // namespace win
