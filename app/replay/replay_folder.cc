/*
 * Finds the game's replay folder under the Documents folder of the prefix win::FindGamePrefix
 * picks, and turns it into the page's text. DescribeReplayFolder either shortens the found folder
 * or lists every place searched. Both texts share WithHomeAsTilde.
 */
#include "app/replay/replay_folder.h"

#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/win/documents_folder.h"

namespace {

constexpr size_t kMaxShownLevels = 4;

// `path` with the home folder written as "~".
std::string WithHomeAsTilde(const std::string& path, const std::string& home) {
  // An empty or root home would turn every path into "~", so those are left alone. A bare prefix
  // match such as "/home/ab" under home "/home/a" is returned unchanged below, because no '/'
  // follows it.
  if (home.empty() || home == "/" || path.compare(0, home.size(), home) != 0) return path;
  if (path.size() == home.size()) return "~";
  return path[home.size()] == '/' ? "~" + path.substr(home.size()) : path;
}

}  // namespace

std::string GetReplayFolder(const win::GamePrefix& prefix) {
  const std::string documents = win::GetDocumentsFolder(prefix);
  if (documents.empty()) return std::string();
  return base::JoinPath(
      documents, std::string(win::kGameDocumentsFolderName) + "/" + win::kGameReplaysFolderName);
}

std::string GetReplayFolder(const std::string& game_path_setting) {
  return GetReplayFolder(win::FindGamePrefix(game_path_setting));
}

std::string ShortFolderText(const std::string& path, const std::string& home) {
  const std::string text = WithHomeAsTilde(path, home);
  // The start ("~", or "" before the root's '/') and the levels below it.
  std::vector<std::string> levels;
  size_t start = 0;
  while (true) {
    const size_t slash = text.find('/', start);
    // At npos, slash - start wraps around and substr takes the rest, so the last level is always
    // pushed.
    levels.push_back(text.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // Five entries are the start plus four levels. "~/G/b/d/A/R" has six and becomes "~/G/b/…/R".
  if (levels.size() <= kMaxShownLevels + 1) return text;
  return levels[0] + "/" + levels[1] + "/" + levels[2] + "/…/" + levels.back();
}

ReplayFolderNotice DescribeReplayFolder(const std::string& game_path_setting) {
  const win::GamePrefix prefix = win::FindGamePrefix(game_path_setting);
  const std::string home = base::GetHomeFolder();
  ReplayFolderNotice notice;
  notice.folder = GetReplayFolder(prefix);
  // A prefix with a Documents folder counts as found even before the replay folder exists.
  notice.found = !prefix.documents.empty() || base::DirectoryExists(notice.folder);
  if (notice.found) {
    notice.text = ShortFolderText(notice.folder, home);
    return notice;
  }
  std::vector<std::string> looked_in = prefix.places;
  looked_in.push_back(win::DesktopDocumentsFolder());
  std::string places;
  for (const std::string& place : looked_in) {
    if (place.empty()) continue;
    if (!places.empty()) places += "、";
    places += WithHomeAsTilde(place, home);
  }
  // The page leads with what to do about it; this is what it shows below.
  notice.text = "已查找以下位置，均未找到游戏的录像文件夹：" + places;
  return notice;
}
