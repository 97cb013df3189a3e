// Tells a delegate about every file added to one or more watched folders,
// their subfolders included, from a thread of the watcher's own.
//
// Usage: construct with a delegate, AddDirectory once per folder, delete to
// stop. Deleting waits for the watcher's thread, and with it for a delegate
// call in progress, so it must never happen on that thread (that is, never
// from inside OnFileChanged); a delegate that may block has to watch a stop
// flag of its own, set before the watcher is deleted. The wait has a limit
// (kStopWaitLimit): a call that has not returned by then is left to finish
// on its own, the delegate is called no more, and the thread then ends by
// itself; a delegate that can be left so must outlive its call.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace zelvo {

class ReadDirectoryChangesDelegate {
 public:
  // `path` is the folder as given to AddDirectory, '/', and the file's path
  // below it. Called on the watcher's thread, one file at a time; further
  // events wait (in the kernel's queue) until it returns.
  virtual void OnFileChanged(const std::string& path);
  // A file of the watched folders closed after writing: `path` as for
  // OnFileChanged, on the same thread, after the additions read with it (a
  // new file comes to both once its writer closes it). A writer that
  // closes often is told of once for the events read in one pass; further
  // ones follow. Nothing is done by default.
  virtual void OnFileWritten(const std::string& path);

 protected:
  // The watcher never owns or deletes its delegate.
  ~ReadDirectoryChangesDelegate() = default;
};

class ReadDirectoryChangesNotifyer {
 public:
  // How long deleting waits for a delegate call in progress.
  static constexpr std::chrono::milliseconds kStopWaitLimit{3000};

  // `delegate` is not owned and may be null: the folders are then watched
  // without anybody being told.
  explicit ReadDirectoryChangesNotifyer(ReadDirectoryChangesDelegate* delegate);
  // Stops the thread, after the delegate call in progress, if any, returns
  // (or kStopWaitLimit has passed).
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
  // Everything the worker uses, held by the watcher and by the worker: a
  // worker left running past kStopWaitLimit keeps it until it ends.
  struct Shared;

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace zelvo
