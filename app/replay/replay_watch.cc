#include "app/replay/replay_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

#include "app/replay/replay_folder.h"
#include "foundation/zelvo/directory_watcher.h"
#include "platform/win/wine_prefix.h"

namespace {

constexpr auto kWriteProbeInterval = std::chrono::milliseconds(10);

bool HasReplayExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return path.compare(dot, std::string::npos, win::kGameReplayExtension) == 0;
}

class ReplayWatchDelegate : public zelvo::ReadDirectoryChangesDelegate {
 public:
  virtual ~ReplayWatchDelegate() = default;

  void Begin(CReplayTools::SurveillanceCallback* callback) {
    callback_.store(callback);
    stop_.store(false);
  }
  void Stop() { stop_.store(true); }
  bool Calls(CReplayTools::SurveillanceCallback* callback) const {
    return callback_.load() == callback;
  }

  void OnFileChanged(const std::string& path) override {
    if (!HasReplayExtension(path)) return;
    while (!stop_.load()) {
      switch (ProbeReplayWrite(path)) {
        case ReplayWriteState::kComplete:
          if (CReplayTools::SurveillanceCallback* callback = callback_.load())
            callback->OnNewReplay(path);
          return;
        case ReplayWriteState::kUnreadable:
          // Moved away or deleted at once, or not ours: waiting would never end.
          return;
        case ReplayWriteState::kBeingWritten:
          std::this_thread::sleep_for(kWriteProbeInterval);
          break;
      }
    }
  }

 private:
  std::atomic<CReplayTools::SurveillanceCallback*> callback_{nullptr};
  std::atomic<bool> stop_{false};
};

// Lives for the whole run, so the watcher can always point at it.
ReplayWatchDelegate g_delegate;
// The watcher in use; touched on the UI thread only.
std::unique_ptr<zelvo::ReadDirectoryChangesNotifyer> g_watcher;

}  // namespace

CReplayTools::~CReplayTools() = default;

ReplayWriteState ProbeReplayWrite(const std::string& path) {
  // Only a regular file can be a replay. Anything else is never opened for
  // reading: the open of a FIFO waits for a writer that may never come, and
  // would hold the watcher's thread (and the exit that waits for it). The
  // open itself does not wait either, should the file be swapped meanwhile.
  struct stat named;
  if (stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) {
    return ReplayWriteState::kUnreadable;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ReplayWriteState::kUnreadable;
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    close(fd);
    return ReplayWriteState::kUnreadable;
  }
  // While the lease is held, another program opening the file for writing
  // makes the kernel signal us (SIGIO unless told otherwise), and SIGIO ends
  // a process by default. The notice goes out as SIGURG instead, which the
  // kernel drops unless someone asked for it: no thread is interrupted and
  // nothing that another program does to a replay can end the client.
  // No lease is taken without that.
  ReplayWriteState state = ReplayWriteState::kComplete;
  if (fcntl(fd, F_SETSIG, SIGURG) == 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    // A writer that came while the lease was held has broken it (it is then
    // no longer a read lease) and waits for it to go: it is writing now.
    if (fcntl(fd, F_GETLEASE) != F_RDLCK) state = ReplayWriteState::kBeingWritten;
    fcntl(fd, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN) {
    state = ReplayWriteState::kBeingWritten;
  }
  // Any other refusal (a file system without leases, a file of another
  // owner) leaves no way to tell, and the file counts as complete.
  close(fd);
  return state;
}

bool StartWatching(CReplayTools::SurveillanceCallback* callback,
                   const std::string& game_path_setting) {
  StopWatching();
  const std::string folder = GetReplayFolder(game_path_setting);
  if (folder.empty()) return false;
  g_delegate.Begin(callback);
  g_watcher = std::make_unique<zelvo::ReadDirectoryChangesNotifyer>(&g_delegate);
  g_watcher->AddDirectory(folder);
  return false;
}

bool StopWatching() {
  if (!g_watcher) return false;
  g_delegate.Stop();
  g_watcher.reset();
  return false;
}

void StopWatchingFor(CReplayTools::SurveillanceCallback* callback) {
  if (g_watcher && g_delegate.Calls(callback)) StopWatching();
}

bool AddWatchDirectory(const std::string& folder) {
  return g_watcher && g_watcher->AddDirectory(folder);
}
