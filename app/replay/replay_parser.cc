#include "app/replay/replay_parser.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "app/replay/replay_header_decoder.h"
#include "app/replay/replay_member_extractor.h"
#include "app/replay/replay_members_decoder.h"
#include "app/replay/user_temp_folder.h"
#include "foundation/directory_tree.h"
#include "foundation/zelvo/md5.h"
#include "platform/base/file_util.h"

namespace {

// Parses on different threads (the file thread, the folder watcher) would
// otherwise rewrite each other's copies while they are read.
std::mutex& ParseLock() {
  static std::mutex lock;
  return lock;
}

bool HoldsBothResults(const ReplayInfo& info) {
  bool first = false;
  bool second = false;
  for (const ReplayPlayer& player : info.players) {
    first = first || player.result == 1;
    second = second || player.result == 2;
  }
  return first && second;
}

}  // namespace

std::string ReplayWorkFolder(const std::string& path) {
  const std::string temp = GetUserTempFolder();
  if (temp.empty()) return std::string();
  return base::JoinPath(temp, base::BaseName(path) + "_" + zelvo::GetFileMd5(path));
}

int ParseReplay(const std::string& path, ReplayInfo* info) {
  std::lock_guard<std::mutex> hold(ParseLock());
  if (!base::PathExists(path)) return kReplayFileMissing;

  const std::string folder = ReplayWorkFolder(path);
  if (folder.empty()) return kReplayArchiveUnreadable;
  const mode_t private_mode = 0700;
  CreateDirectoryTree(folder, &private_mode);  // a failure shows in the extraction

  std::vector<std::string> members;
  if (ExtractReplayMembers(path, folder, &members) != 0) return kReplayArchiveUnreadable;

  const int header = ReadReplayHeader(path, info);
  if (header != kReplayHeaderRead) return header;

  const int decoded = DecodeReplayMembers(members, info);
  if (decoded != kReplayMembersDecoded) return decoded;

  return HoldsBothResults(*info) ? kReplayParsed : kReplayWithoutBothResults;
}

void GetParseReplayMessage(int code, std::string* text) {
  switch (code) {
    case kReplayParsed:
      *text = "解析录像成功！";
      break;
    case kReplayFileMissing:
      *text = "文件不存在！";
      break;
    case kReplayArchiveUnreadable:
      *text = "解析录像文件出错：2";
      break;
    case kReplayCopyUnreadable:
      *text = "解析录像文件出错：3";
      break;
    case kReplayDataInvalid:
      *text = "解析录像文件出错：4";
      break;
    default:
      break;
  }
}
