#include "app/settings/game_folder.h"

#include <sys/stat.h>

#include "app/settings/game_association.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string FindGameFolder(const std::string& game_path_setting) {
  const std::string associated = GetGameDirFromAssociation();
  if (Exists(associated)) return associated;
  if (Exists(game_path_setting)) return game_path_setting;
  return std::string();
}
