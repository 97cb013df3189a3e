/*
 * Picks the game folder by trying three sources in a fixed order, and takes the first that exists.
 * An empty prefix makes both the association and the prefix's default folder empty, which leaves
 * only the setting.
 */
#include "app/settings/game_folder.h"

#include <sys/stat.h>

#include "app/settings/game_association.h"
#include "app/settings/game_installation.h"
#include "platform/base/file_util.h"
#include "platform/win/wine_prefix.h"

namespace {

// stat follows links, so a link to nothing counts as missing, and an empty path is never looked
// up.
bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string PrefixDefaultGameFolder(const std::string& prefix) {
  if (prefix.empty()) return std::string();
  const std::string folder = base::JoinPath(prefix, kPrefixGameFolder);
  return IsGameFolder(folder) ? folder : std::string();
}

std::string FindGameFolder(const std::string& game_path_setting) {
  const std::string prefix = win::FindGamePrefix(game_path_setting).folder;
  const std::string associated = GetGameDirFromAssociation(prefix);
  if (Exists(associated)) return associated;
  if (Exists(game_path_setting)) return game_path_setting;
  return PrefixDefaultGameFolder(prefix);
}
