#include "app/replay/user_temp_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/base/file_util.h"
#include "platform/win/user_runtime_path.h"

namespace {

// The folders made in place of a "tamblin-<uid>" that could not be used, by
// parent folder: one for the run, not one per parse.
std::mutex g_replacement_lock;
std::map<std::string, std::string>& Replacements() {
  static auto* replacements = new std::map<std::string, std::string>();
  return *replacements;
}

}  // namespace

std::string GetUserTempFolder() {
  const char* tmpdir = getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return tmpdir;
  return PrivateUserFolderIn("/tmp");
}

std::string PrivateUserFolderIn(const std::string& parent) {
  const uid_t user = getuid();
  const std::string folder = base::JoinPath(parent, "tamblin-" + std::to_string(user));
  if (win::MakePrivateFolder(folder, user)) return folder;

  // Someone else made it, or it is open to others (who may have left
  // links or folders of theirs in it): a new folder of a name nobody could
  // know beforehand takes its place, and that one is left alone.
  std::lock_guard<std::mutex> hold(g_replacement_lock);
  std::string& replacement = Replacements()[parent];
  if (!replacement.empty() && win::IsPrivateFolderOfUser(replacement, user)) return replacement;
  std::string made = folder + "-XXXXXX";
  replacement = mkdtemp(&made[0]) ? made : std::string();
  return replacement;
}
