// The Wine prefix the game lives in, and the way from its Windows paths to
// the files on this machine.
//
// Players install the game through a launcher, and each launcher keeps its
// own prefix (Lutris, Bottles, PlayOnLinux, Steam's Proton), while the
// desktop session seldom sets WINEPREFIX. So the prefix in use is looked
// for where those launchers put it, and everything the client takes from
// the game's Windows side (its Documents folder, its registry, the
// environment its programs start in) comes from the prefix found here.
#pragma once

#include <string>
#include <vector>

namespace win {

// The game's folder name inside Documents.
constexpr char kGameDocumentsFolderName[] = "Heroes of the Storm";
// The game's replays, below kGameDocumentsFolderName.
constexpr char kGameReplaysFolderName[] = "Accounts";
constexpr char kGameReplayExtension[] = ".StormReplay";

struct GamePrefix {
  // The prefix in use, without a trailing '/': the one found holding the
  // game's Documents folder; else the one the game's programs would run in
  // all the same (the prefix holding the game_path setting, else
  // $WINEPREFIX, else ~/.wine), whose registry may know the game although
  // the game has never run there. Empty only without a home folder.
  std::string folder;
  // The Documents folder of `folder` that holds kGameDocumentsFolderName
  // (drive_c/users/<user>/Documents, which may be a link to the desktop's
  // Documents); empty when no prefix holds one.
  std::string documents;
  // Every place looked in, in order: prefixes, and launcher folders as
  // "<folder>/*" (each entry of the folder a prefix) or
  // "<library>/steamapps/compatdata/*/pfx".
  std::vector<std::string> places;
};

// The prefix of the game, looked for in this order:
//   1. $WINEPREFIX;
//   2. the prefix holding `game_path_setting` (the folder above its
//      "drive_c");
//   3. ~/.wine;
//   4. ~/Games/*/ (Lutris);
//   5. ~/.local/share/bottles/bottles/*/ (Bottles), then the Flatpak
//      Bottles' ~/.var/app/com.usebottles.bottles/data/bottles/bottles/*/;
//   6. ~/.PlayOnLinux/wineprefix/*/;
//   7. steamapps/compatdata/*/pfx/ under each Steam library folder
//      (SteamLibraryFolders).
// A prefix counts when a drive_c/users/*/Documents of it holds
// kGameDocumentsFolderName; users are tried as $USER, "steamuser" (Proton),
// then the others but "Public" in name order. The first two name the prefix
// on purpose, so the first of them that counts is taken as it is; among
// the others, the one holding the newest replay wins (a bounded walk of
// its replay folder), the earlier in the order above on a tie. The
// environment and the folders are read on every call.
GamePrefix FindGamePrefix(const std::string& game_path_setting);

// The prefix `path` lies in: the folder above its last "drive_c" level;
// empty when the path is not absolute or has no such level.
std::string PrefixHoldingPath(const std::string& path);

// The environment the game's programs start with: this process's, with
// WINEPREFIX set to `prefix` (left as it is when `prefix` is empty), as
// "NAME=value" entries.
std::vector<std::string> GameProgramEnvironment(const std::string& prefix);

// True for a path that starts with a drive ("C:\...", "c:/...", "D:").
bool IsWindowsDrivePath(const std::string& path);

// The file of `prefix` that a Windows drive path names: the drive's folder
// (the target of dosdevices/<x>:, resolved; drive_c for C: when the link is
// missing) with the rest of the path below it, '\' turned into '/'.
// Windows names do not mind letter case, so a level that does not exist as
// written is looked up again without regard to ASCII case. Empty for a path
// without a drive, for a drive the prefix does not have, or for an empty
// prefix.
std::string UnixPathFromWindowsPath(const std::string& prefix, const std::string& windows_path);

// The Windows form of the absolute path `unix_path` for programs running in
// `prefix`: below the folder of one of the prefix's drives (dosdevices/<x>:,
// resolved; drive_c for C: when the link is missing), the deepest such
// folder winning, that drive's letter with the rest of the path; anywhere
// else Z:, which Wine maps to the root. '/' becomes '\'. Links in the path
// are resolved first, so that a file reached through a link inside the
// prefix still gets its drive letter. Empty for a path that is not
// absolute.
std::string WindowsPathFromUnixPath(const std::string& prefix, const std::string& unix_path);

}  // namespace win
