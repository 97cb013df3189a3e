// Steam's library folders: where Steam keeps games, and with them the Wine
// prefixes Proton makes for Windows games added to it (each library's
// steamapps/compatdata/<id>/pfx).
//
// Besides its own folder, Steam lists the player's other libraries in
// steamapps/libraryfolders.vdf, a "KeyValues" text:
//
//   "libraryfolders"
//   {
//     "0" { "path" "/home/me/.local/share/Steam" "apps" { ... } }
//     "1" { "path" "/mnt/games/SteamLibrary" ... }
//   }
//
// (older clients wrote "1" "/mnt/games/SteamLibrary" directly). The file is
// read as untrusted input: whatever its shape, only absolute paths come out,
// and a damaged file gives the libraries read before the damage.
#pragma once

#include <string>
#include <vector>

namespace win {

// The library paths a libraryfolders.vdf text names, in the order it names
// them, without trailing '/', each once.
std::vector<std::string> ParseSteamLibraryFolders(const std::string& text);

// Steam's own folders under `home` (~/.steam/steam, ~/.local/share/Steam,
// the Flatpak Steam's ~/.var/app/com.valvesoftware.Steam/.local/share/Steam)
// that exist, then the other libraries their libraryfolders.vdf name that
// exist; each path once. One folder may come under two names
// (~/.steam/steam is usually a link to ~/.local/share/Steam).
std::vector<std::string> SteamLibraryFolders(const std::string& home);

// Steam's own folders under `home` as SteamLibraryFolders looks for them,
// whether they exist or not.
std::vector<std::string> SteamRootFolders(const std::string& home);

}  // namespace win
