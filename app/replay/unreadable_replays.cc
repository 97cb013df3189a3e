#include "app/replay/unreadable_replays.h"

#include <sys/stat.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>

#include "app/replay/replay_file_stamp.h"
#include "app/replay/replay_parser.h"
#include "foundation/directory_tree.h"
#include "foundation/module_directory.h"
#include "platform/base/file_util.h"
#include "platform/win/existing_file.h"

namespace {

// A list of kMaxUnreadableReplays long paths stays far below this; a larger
// file is not the client's and is read no further.
constexpr size_t kMaxFileBytes = 4 << 20;

using Stamp = ReplayFileStamp;

bool ParseNumber(const std::string& text, int64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  *value = number;
  return true;
}

// The remembered files, oldest note first.
class Memory {
 public:
  bool FailedBefore(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    Load();
    const auto found = index_.find(path);
    if (found == index_.end()) return false;
    Stamp now;
    if (!StampReplayFile(path, &now)) return false;
    if (now == found->second->second) return true;
    // The file changed since it failed: what failed is no longer there.
    Forget(found);
    Save();
    return false;
  }

  // `read` is the file as the read that went so began: a file that changed
  // meanwhile was not the one read, and nothing is learnt of it.
  void Note(const std::string& path, bool readable, const Stamp* read) {
    std::lock_guard<std::mutex> lock(mutex_);
    Load();
    Stamp now;
    // A path that cannot stand on a line of its own is not kept.
    const bool keep = !readable && path.find('\n') == std::string::npos &&
                      StampReplayFile(path, &now) && (!read || *read == now);
    const auto found = index_.find(path);
    if (found != index_.end()) {
      if (keep && found->second->second == now) return;
      Forget(found);
    } else if (!keep) {
      return;
    }
    if (keep) Add(path, now);
    Save();
  }

 private:
  using Entries = std::list<std::pair<std::string, Stamp>>;

  void Forget(std::unordered_map<std::string, Entries::iterator>::iterator found) {
    entries_.erase(found->second);
    index_.erase(found);
  }

  void Add(const std::string& path, const Stamp& stamp) {
    const auto old = index_.find(path);
    if (old != index_.end()) {
      entries_.erase(old->second);
      index_.erase(old);
    }
    entries_.emplace_back(path, stamp);
    index_[path] = std::prev(entries_.end());
    while (entries_.size() > kMaxUnreadableReplays) {
      index_.erase(entries_.front().first);
      entries_.pop_front();
    }
  }

  // The list of the program folder's file, read when that file is not the
  // one read last.
  void Load() {
    const std::string file = UnreadableReplaysFilePath();
    if (file == loaded_file_) return;
    loaded_file_ = file;
    entries_.clear();
    index_.clear();
    if (file.empty()) return;
    // Read without waiting: a FIFO in its place must not hold the reads.
    std::string text;
    bool exists = false;
    win::ReadExistingFile(file, &text, &exists, win::LinkAtPath::kFollow, kMaxFileBytes);
    std::string::size_type start = 0;
    while (start < text.size()) {
      std::string::size_type end = text.find('\n', start);
      if (end == std::string::npos) break;  // a line cut short
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      const std::string::size_type first = line.find('\t');
      const std::string::size_type second =
          first == std::string::npos ? first : line.find('\t', first + 1);
      Stamp stamp;
      // Whatever does not look like a line of the list is passed over.
      if (second == std::string::npos || second + 1 >= line.size() ||
          !ParseNumber(line.substr(0, first), &stamp.size) ||
          !ParseNumber(line.substr(first + 1, second - first - 1), &stamp.mtime_ns)) {
        continue;
      }
      Add(line.substr(second + 1), stamp);
    }
  }

  void Save() {
    const std::string file = UnreadableReplaysFilePath();
    if (file.empty()) return;
    std::string text;
    for (const auto& entry : entries_) {
      text += std::to_string(entry.second.size) + "\t" + std::to_string(entry.second.mtime_ns) +
              "\t" + entry.first + "\n";
    }
    // The paths name the user's files: the list is the user's alone, as
    // the other files of the program's config folder are.
    CreatePrivateDirectoryTree(base::RemoveLastComponent(file));
    // The list only orders the reading; a list that cannot be written
    // costs a slower start, nothing else.
    base::WriteFileAtomically(file, text, base::kPrivateFileMode);
  }

  std::mutex mutex_;
  // The file the entries come from; a name no file has before the first read.
  std::string loaded_file_ = "\n";
  Entries entries_;
  std::unordered_map<std::string, Entries::iterator> index_;
};

Memory& TheMemory() {
  static Memory* memory = new Memory();
  return *memory;
}

}  // namespace

std::string UnreadableReplaysFilePath() {
  const std::string folder = GetModuleDirectory();
  return folder.empty() ? std::string() : folder + "config/UnreadableReplays.txt";
}

void NoteReplayReadResult(const std::string& path, bool readable) {
  TheMemory().Note(path, readable, nullptr);
}

void NoteReplayParseResult(const std::string& path, int parse_result, const ReplayFileStamp& read) {
  // The client's own folder or worker failed, not the file: nothing is
  // learnt of it.
  if (parse_result == kReplayWorkFolderUnusable || parse_result == kReplayWorkerUnavailable) {
    return;
  }
  TheMemory().Note(path, parse_result == kReplayParsed || parse_result == kReplayWithoutBothResults,
                   &read);
}

bool ReplayFailedBefore(const std::string& path) { return TheMemory().FailedBefore(path); }
