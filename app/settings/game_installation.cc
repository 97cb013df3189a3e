/*
 * Builds the paths of the game's programs under a game folder and checks their presence with stat.
 * An empty game folder gives an empty path, which Exists treats as absent, so every check on an
 * unknown folder is false.
 */
#include "app/settings/game_installation.h"

#include <sys/stat.h>

#include "platform/base/file_util.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string GameSwitcherPath(const std::string& game_folder, bool x64) {
  if (game_folder.empty()) return std::string();
  return base::JoinPath(game_folder, x64 ? kSwitcherPath64 : kSwitcherPath32);
}

// Example: build 12345 gives the game folder joined with kBuildFolderPrefix, then "12345/", then
// kBuildProgramName.
std::string BuildProgramPath(const std::string& game_folder, uint32_t build) {
  if (game_folder.empty()) return std::string();
  return base::JoinPath(game_folder,
                        kBuildFolderPrefix + std::to_string(build) + "/" + kBuildProgramName);
}

bool IsBuildInstalled(const std::string& game_folder, uint32_t build) {
  return Exists(BuildProgramPath(game_folder, build));
}

const char* GameProcessName(bool x64) { return x64 ? kGameProcessName64 : kGameProcessName32; }

std::string GameProgramPath(const std::string& game_folder) {
  if (game_folder.empty()) return std::string();
  return base::JoinPath(game_folder, kGameProgramName);
}

// A folder counts as the game's only when its main program exists there.
bool IsGameFolder(const std::string& game_folder) { return Exists(GameProgramPath(game_folder)); }
