// The user's Documents folder, where the shell would have it.
//
// The game runs under Wine and writes its files into the Documents folder of
// its Wine prefix, so that folder is the Documents folder whenever it holds
// the game's folder; otherwise it is the desktop's own (XDG) documents folder.
#pragma once

#include <string>

namespace win {

// The game's folder name inside Documents.
constexpr char kGameDocumentsFolderName[] = "Heroes of the Storm";

// $WINEPREFIX (default ~/.wine)/drive_c/users/$USER/Documents when it holds a
// folder kGameDocumentsFolderName; otherwise XDG_DOCUMENTS_DIR of
// user-dirs.dirs in $XDG_CONFIG_HOME (default ~/.config), else ~/Documents.
// The folder need not exist. Empty when there is no home folder to go by.
// The environment and user-dirs.dirs are read on every call.
std::string GetDocumentsFolder();

}  // namespace win
