#include "app/replay/replay_parser.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "app/replay/parse_work_folder.h"
#include "app/replay/replay_header_decoder.h"
#include "app/replay/replay_members_decoder.h"
#include "app/replay/replay_worker_process.h"
#include "app/replay/replay_worker_protocol.h"
#include "app/replay/user_temp_folder.h"
#include "foundation/directory_tree.h"
#include "foundation/zelvo/md5.h"
#include "platform/base/file_util.h"
#include "platform/base/signal_stack.h"
#include "platform/win/last_error.h"

namespace {

// Two parses of one file at once (the page's reader and the folder watcher),
// or of two files of one name (or of one long name's cut), would otherwise
// take one work folder's name.
// Parses of files of other names go side by side, so that the replay worker
// has the next archive waiting while this process decodes the last one's
// members.
class ParseOfName {
 public:
  explicit ParseOfName(std::string name) : name_(std::move(name)) {
    Names& names = Shared();
    std::unique_lock<std::mutex> hold(names.lock);
    names.freed.wait(hold, [&] { return names.parsing.count(name_) == 0; });
    names.parsing.insert(name_);
  }
  ~ParseOfName() {
    Names& names = Shared();
    {
      std::lock_guard<std::mutex> hold(names.lock);
      names.parsing.erase(name_);
    }
    names.freed.notify_all();
  }
  ParseOfName(const ParseOfName&) = delete;
  ParseOfName& operator=(const ParseOfName&) = delete;

 private:
  struct Names {
    std::mutex lock;
    std::condition_variable freed;
    std::set<std::string> parsing;
  };
  // Never destroyed: a parse on another thread may end while the process exits.
  static Names& Shared() {
    static Names* names = new Names;
    return *names;
  }

  const std::string name_;
};

bool HoldsBothResults(const ReplayInfo& info) {
  bool first = false;
  bool second = false;
  for (const ReplayPlayer& player : info.players) {
    first = first || player.result == 1;
    second = second || player.result == 2;
  }
  return first && second;
}

// The digest of a whole replay takes longer than the worker's copy of the
// details, so it is worked out beside the copies; the future joins on its
// way out, whatever the parse's outcome.
std::future<std::string> DigestBeside(const std::string& path) {
  try {
    return std::async(std::launch::async, [path] {
      base::EnsureAlternateSignalStack();
      return zelvo::GetFileMd5(path);
    });
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, [path] { return zelvo::GetFileMd5(path); });
  }
}

// The digest's width, and so the longest suffix a work folder's name takes.
constexpr size_t kDigestWidth = 32;

// The replay's file name as the work folder's names start, cut so that it,
// '_' and the digest fit in one name of the file system: a replay may have a
// name of the file system's full width, and its work folder must still be
// made. The cut falls between UTF-8 characters.
std::string WorkFolderStem(const std::string& path) {
  std::string name = base::BaseName(path);
  const size_t limit = NAME_MAX - 1 - kDigestWidth;
  if (name.size() <= limit) return name;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

// A copy that could not be written for want of room or of a writable disk
// fails in the work folder, not in the replay; one no worker could be
// started for fails in the machine.
int CopyFailure(uint32_t worker_result) {
  if (worker_result == kReplayWorkerNotStarted) return kReplayWorkerUnavailable;
  return worker_result == win::ERROR_DISK_FULL || worker_result == win::ERROR_WRITE_PROTECT
             ? kReplayWorkFolderUnusable
             : kReplayArchiveUnreadable;
}

std::string WorkFolderIn(const std::string& temp, const std::string& stem,
                         const std::string& digest) {
  return base::JoinPath(temp, stem + "_" + digest);
}

}  // namespace

std::string ReplayWorkFolder(const std::string& path) {
  const std::string temp = GetUserTempFolder();
  if (temp.empty()) return std::string();
  return WorkFolderIn(temp, WorkFolderStem(path), zelvo::GetFileMd5(path));
}

namespace {

int ParseInWorkFolder(const std::string& path, const std::string& stem, ReplayInfo* info) {
  if (!base::PathExists(path)) return kReplayFileMissing;
  // Only a regular file can be a replay; anything else (a FIFO whose open
  // waits for a writer, a device without end) is not handed on at all.
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kReplayFileMissing;

  const std::string temp = GetUserTempFolder();
  if (temp.empty()) return kReplayWorkFolderUnusable;
  std::future<std::string> digest = DigestBeside(path);

  // The copies are made in a private folder of a name of its own, which
  // then takes the work folder's name once every copy is made and the
  // digest known; waiting for the digest any earlier would keep the next
  // request from the worker. Should that name be taken (a folder someone
  // left there), the copies stay where they are: the work folder's name
  // matters to nobody but the parse. Nothing reads the copies once the
  // parse is over; kept, they would fill the temporary folder (often
  // memory) with a few hundred kilobytes for every replay of the library.
  ParseWorkFolder work_folder(temp, stem);
  if (!work_folder.made()) return kReplayWorkFolderUnusable;
  const std::string staging = work_folder.folder();

  // A worker that hung or died reads as an archive that cannot be read. The details decide whether
  // the other members are read at all, so they come out first and the rest only when needed.
  if (const uint32_t copied = ExtractReplayMembersInWorker(path, staging, kReplayDetailsMember)) {
    return CopyFailure(copied);
  }
  const int header = ReadReplayHeader(path, info);
  if (header != kReplayHeaderRead) return header;

  bool computer_players = false;
  int decoded =
      DecodeReplayDetailsCopy(base::JoinPath(staging, "replay.details"), info, &computer_players);
  if (decoded != kReplayMembersDecoded) return decoded;
  if (!computer_players) {
    if (const uint32_t copied = ExtractReplayMembersInWorker(path, staging, kHumanGameMembers)) {
      return CopyFailure(copied);
    }
  }
  work_folder.RenameTo(WorkFolderIn(temp, stem, digest.get()));
  const std::string folder = work_folder.folder();
  if (!computer_players) {
    std::vector<std::string> members;
    for (const char* name : kReplayMemberNames) members.push_back(base::JoinPath(folder, name));
    decoded = DecodeHumanGameCopies(members, info);
    if (decoded != kReplayMembersDecoded) return decoded;
  }
  return HoldsBothResults(*info) ? kReplayParsed : kReplayWithoutBothResults;
}

}  // namespace

int ParseReplay(const std::string& path, ReplayInfo* info) {
  const std::string stem = WorkFolderStem(path);
  const ParseOfName hold(stem);
  const int result = ParseInWorkFolder(path, stem, info);
  // The program's end took the copies away from under the parse: that says
  // nothing of the file.
  if (result != kReplayParsed && ParseWorkFoldersClosed()) return kReplayWorkFolderUnusable;
  return result;
}

const char kReplayWorkFolderText[] = "临时文件夹无法使用：";
const char kReplayWorkerUnavailableText[] = "录像读取程序无法启动";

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
    case kReplayWorkFolderUnusable: {
      const std::string temp = GetUserTempFolder();
      *text = std::string(kReplayWorkFolderText) + (temp.empty() ? "/tmp" : temp);
      break;
    }
    case kReplayWorkerUnavailable:
      *text = std::string(kReplayWorkerUnavailableText) + "，稍后会再次读取";
      break;
    default:
      break;
  }
}
