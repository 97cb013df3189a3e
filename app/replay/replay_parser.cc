#include "app/replay/replay_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

#include "app/replay/replay_header_decoder.h"
#include "app/replay/replay_members_decoder.h"
#include "app/replay/replay_worker_process.h"
#include "app/replay/replay_worker_protocol.h"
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

// Nothing reads the copies once the parse is over; kept, they would fill
// the temporary folder (often memory) with a few hundred kilobytes for every
// replay of the library. Only the files the worker may have written are
// removed, so a folder holding anything else is left as it is, and never
// through a link put in the folder's place.
class RemovedAtEnd {
 public:
  explicit RemovedAtEnd(std::string folder) : folder_(std::move(folder)) {}
  ~RemovedAtEnd() {
    const int fd = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    for (const char* name : kReplayMemberNames) unlinkat(fd, name, 0);
    close(fd);
    rmdir(folder_.c_str());
  }
  RemovedAtEnd(const RemovedAtEnd&) = delete;
  RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

 private:
  const std::string folder_;
};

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
  const RemovedAtEnd work_folder(folder);

  // A worker that hung, died or could not be started reads as an archive
  // that cannot be read. The details decide whether the other members are
  // read at all, so they come out first and the rest only when needed.
  if (ExtractReplayMembersInWorker(path, folder, kReplayDetailsMember) != 0) {
    return kReplayArchiveUnreadable;
  }
  const int header = ReadReplayHeader(path, info);
  if (header != kReplayHeaderRead) return header;

  bool computer_players = false;
  int decoded =
      DecodeReplayDetailsCopy(base::JoinPath(folder, "replay.details"), info, &computer_players);
  if (decoded != kReplayMembersDecoded) return decoded;
  if (!computer_players) {
    if (ExtractReplayMembersInWorker(path, folder, kHumanGameMembers) != 0) {
      return kReplayArchiveUnreadable;
    }
    std::vector<std::string> members;
    for (const char* name : kReplayMemberNames) members.push_back(base::JoinPath(folder, name));
    decoded = DecodeHumanGameCopies(members, info);
    if (decoded != kReplayMembersDecoded) return decoded;
  }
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
