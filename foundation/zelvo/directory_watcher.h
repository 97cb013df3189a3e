// Tells a delegate about every file added to one or more watched folders,
// their subfolders included, from a thread of the watcher's own.
//
// Usage: construct with a delegate, AddDirectory once per folder, delete to
// stop. Deleting waits for the watcher's thread, and with it for a delegate
// call in progress, so it must never happen on that thread (that is, never
// from inside OnFileChanged); a delegate that may block has to watch a stop
// flag of its own, set before the watcher is deleted.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zelvo {

class ReadDirectoryChangesDelegate {
 public:
  // `path` is the folder as given to AddDirectory, '/', and the file's path
  // below it. Called on the watcher's thread, one file at a time; further
  // events wait (in the kernel's queue) until it returns.
  virtual void OnFileChanged(const std::string& path);

 protected:
  // The watcher never owns or deletes its delegate.
  ~ReadDirectoryChangesDelegate() = default;
};

class ReadDirectoryChangesNotifyer {
 public:
  // `delegate` is not owned and may be null: the folders are then watched
  // without anybody being told.
  explicit ReadDirectoryChangesNotifyer(ReadDirectoryChangesDelegate* delegate);
  // Stops the thread, after the delegate call in progress, if any, returns.
  virtual ~ReadDirectoryChangesNotifyer();
  ReadDirectoryChangesNotifyer(const ReadDirectoryChangesNotifyer&) = delete;
  ReadDirectoryChangesNotifyer& operator=(const ReadDirectoryChangesNotifyer&) = delete;

  // Starts watching the folder and everything below it; files already there
  // are not reported. The first success starts the watcher's thread. False,
  // with the watcher as it was, when the folder is missing, not a folder, not
  // readable, or cannot be watched whole (the user's inotify watch limit).
  bool AddDirectory(const std::string& path);

 private:
  struct WatchEntry;

  void ThreadMain();
  // False once stopping was asked for; the paths not yet handed over are
  // dropped then.
  bool Deliver(const std::vector<std::string>& paths);
  bool OpenPort();
  void ClosePort();

  ReadDirectoryChangesDelegate* const delegate_;
  // epoll instance serving every folder's inotify instance and the stop
  // event; -1 until the first folder is added.
  int port_ = -1;
  int stop_event_ = -1;
  // Owned by the creating thread; the worker reaches an entry only through
  // the pointer that epoll hands back, and entries live until the worker has
  // ended.
  std::vector<std::unique_ptr<WatchEntry>> entries_;
  // Orders a new entry's setup before the worker's first use of it.
  std::mutex publish_mutex_;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};

}  // namespace zelvo
