// The watches over one folder tree, and the reading of its inotify events
// into the paths of added files.
//
// inotify watches single folders, so every folder of the tree carries a watch
// of its own, and a folder that appears later is watched as soon as its event
// is read. Files that reached such a folder before its watch existed are found
// by listing it; events still queued for names that a listing already
// reported are not reported again.
//
// What counts as an added file: a file created anywhere in the tree, or moved
// into a folder of the tree from another folder (inside the tree or outside).
// A new name inside the same folder is not an addition, and neither are
// folders themselves, deletions or changes of content (files closed after
// writing are told apart). A folder moved in from
// outside is watched from then on, but what it brought along is not reported.
//
// Not thread-safe: one thread starts the tree and reads its events.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct inotify_event;

namespace zelvo {

class InotifyInstance;

class DirectoryWatchTree {
 public:
  // `root` is the folder as the caller names it (a symbolic link is followed
  // there, and only there); every reported path begins with it. The instance
  // is not owned and serves this tree alone.
  DirectoryWatchTree(std::string root, InotifyInstance* inotify);
  ~DirectoryWatchTree();
  DirectoryWatchTree(const DirectoryWatchTree&) = delete;
  DirectoryWatchTree& operator=(const DirectoryWatchTree&) = delete;

  // Watches the root and every folder below it. False, with no watch left,
  // when the root is not a folder that can be watched, or when watches or
  // descriptors run out before the whole tree is covered. Folders below the
  // root that the user may not read are left out.
  bool Start();

  // Reads the events waiting on the instance and appends the full path of
  // every added file, in the order of the events, and, when `written` is
  // given, that of every file of the tree closed after writing (an added
  // one too, once its writer closes it), once a call. Returns once the
  // queue is empty or a good handful of paths is ready (call again while
  // the instance stays readable). False when the instance cannot be read
  // any more.
  bool ReadEvents(std::vector<std::string>* added, std::vector<std::string>* written = nullptr);

  // True once the root itself was deleted or moved: nothing more is
  // reported, as the root's path no longer names the watched tree.
  bool stopped() const { return stopped_; }

  // Number of folders watched.
  size_t watch_count() const { return folders_.size(); }

 private:
  enum class Walk {
    kQuiet,        // watch what is there, report nothing
    kReportFiles,  // the folders are new: their files count as added
    kResync,       // recheck known folders; folders not yet watched are new
  };
  struct WalkResult {
    std::unordered_set<int> seen;  // watch descriptors met on the walk
    bool short_of_resources = false;
  };
  struct Departure {
    uint32_t cookie;
    int wd;
    std::string relative_path;
    bool is_folder;
  };

  // The kernel queues the two halves of a move one after the other, and a
  // read can fall between them, so the first half waits for the next event.
  // A folder's own watch reports its move after both halves: a folder that
  // left the tree is settled by the next event at the latest.
  void SettleDeparture();
  void HandleEvent(const inotify_event& event, const std::string& name,
                   std::vector<std::string>* added, std::vector<std::string>* written);
  void FolderArrived(const std::string& relative_path, Walk walk, std::vector<std::string>* added);
  void WatchFolder(int fd, const std::string& relative_path, Walk walk, WalkResult* result,
                   std::vector<std::string>* added);
  void WatchBelow(int fd, int wd, const std::string& relative_path, Walk walk, WalkResult* result,
                  std::vector<std::string>* added);
  // Walks the whole tree again after the kernel dropped events.
  void Resync(std::vector<std::string>* added);
  // Rewrites the paths of a watched folder and of those below it; false when
  // no watched folder had that path.
  bool RenameFolder(const std::string& from, const std::string& to);
  void ForgetFolder(const std::string& relative_path);
  bool TakeListed(int wd, const std::string& name);
  void StopWatching();
  // Opens the root, or -1 when its path no longer names the folder that
  // Start watched. (No descriptor of it is kept open: that would hold back
  // the news of its deletion.)
  int OpenRoot() const;
  // Opens the folder at `relative_path` without following links below the
  // root; -1 on failure, with `parent_missing` telling whether a folder above
  // it was already gone.
  int OpenRelative(const std::string& relative_path, bool* parent_missing) const;
  std::string FullPath(const std::string& relative_path) const;

  const std::string root_;
  InotifyInstance* const inotify_;
  dev_t root_device_ = 0;
  ino_t root_inode_ = 0;
  int root_wd_ = -1;
  bool stopped_ = false;
  // Watch descriptor -> path of the folder relative to the root ("" for it).
  std::unordered_map<int, std::string> folders_;
  // (folder watch, name) found by a listing that reported or watched it, kept
  // until every event older than the listing has been read.
  std::set<std::pair<int, std::string>> listed_;
  std::optional<Departure> pending_;
  std::vector<char> buffer_;
};

}  // namespace zelvo
