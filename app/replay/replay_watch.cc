#include "app/replay/replay_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "app/replay/replay_file_stamp.h"
#include "app/replay/replay_folder.h"
#include "foundation/zelvo/directory_watcher.h"
#include "platform/base/logging.h"
#include "platform/win/wine_prefix.h"

namespace {

constexpr auto kWriteProbeInterval = std::chrono::milliseconds(10);
// How often a settling replay's stamp is looked at.
constexpr auto kSettleProbeInterval = std::chrono::milliseconds(100);
// The replays whose reported content is remembered; beyond it all are
// forgotten, which costs at most one more report each.
constexpr size_t kMaxRememberedReplays = 1000;

bool HasReplayExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return path.compare(dot, std::string::npos, win::kGameReplayExtension) == 0;
}

// Replays written to after they were reported (a writer in pieces closes
// the file after each one, and the first close already made it a new
// replay), or that were still being written when the watching began: each
// is looked at until its size and modification time have stayed as they
// are for kReplaySettleTime, and then reported, once for each content. A
// replay just reported new is looked at so too, quietly: only once another
// piece comes (or a read of it failed meanwhile) is it told as being
// written, and then reported when it has settled whatever it holds. The
// looking is done on a thread of its own, so that the watcher's thread goes
// on reporting new replays meanwhile. Any thread.
class SettlingReplays {
 public:
  using Report = std::function<void(const std::string&)>;

  ~SettlingReplays() { Stop(); }

  // Forgets what an earlier run knew and starts the thread. `report` hears
  // of settled replays, `writing` of those being written.
  void Start(Report report, Report writing) {
    Stop();
    std::lock_guard<std::mutex> hold(lock_);
    reported_.clear();
    settling_.clear();
    stopping_ = false;
    report_ = std::move(report);
    writing_ = std::move(writing);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // Without it, changes go unreported; new replays still are.
      LOG(WARNING) << "Replays written to after they were reported go unnoticed this run: "
                      "no thread could be started to look at them";
    }
  }
  // Ends the thread, after a report in progress.
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The content a replay was reported new with: it is looked at quietly
  // until it has settled, as its writer may go on.
  void Reported(const std::string& path) {
    ReplayFileStamp stamp;
    if (!StampReplayFile(path, &stamp)) return;
    std::lock_guard<std::mutex> hold(lock_);
    Remember(path, stamp);
    if (settling_.count(path) == 0 && settling_.size() >= kMaxRememberedReplays) return;
    settling_[path] = Settling{stamp, std::chrono::steady_clock::now(), false};
    wake_.notify_all();
  }

  // The replay at `path` was written to. As it was reported (the closes
  // queued behind a report), it is passed over.
  void Written(const std::string& path) {
    ReplayFileStamp stamp;
    if (!StampReplayFile(path, &stamp)) return;
    std::unique_lock<std::mutex> hold(lock_);
    const auto known = reported_.find(path);
    if (known != reported_.end() && known->second == stamp) return;
    const auto settling = settling_.find(path);
    if (settling == settling_.end() && settling_.size() >= kMaxRememberedReplays) return;
    const bool told = settling != settling_.end() && settling->second.told;
    settling_[path] = Settling{stamp, std::chrono::steady_clock::now(), true};
    wake_.notify_all();
    if (told) return;
    const Report writing = writing_;
    hold.unlock();
    if (writing) writing(path);
  }

  // Whether `path` is waited for; if so, it is told as being written now
  // (unless it was) and reported once settled.
  bool StillBeingWritten(const std::string& path) {
    std::unique_lock<std::mutex> hold(lock_);
    // Without the thread nothing would ever be reported.
    if (stopping_ || !thread_.joinable()) return false;
    const auto settling = settling_.find(path);
    if (settling == settling_.end()) return false;
    if (settling->second.told) return true;
    settling->second.told = true;
    const Report writing = writing_;
    hold.unlock();
    if (writing) writing(path);
    return true;
  }

 private:
  struct Settling {
    ReplayFileStamp last;
    std::chrono::steady_clock::time_point since;
    // Told as being written: reported when it settles, whatever it holds.
    bool told;
  };

  void Remember(const std::string& path, const ReplayFileStamp& stamp) {
    if (reported_.size() >= kMaxRememberedReplays && reported_.count(path) == 0) {
      reported_.clear();
    }
    reported_[path] = stamp;
  }

  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
      if (settling_.empty()) {
        wake_.wait(hold, [this] { return stopping_ || !settling_.empty(); });
        continue;
      }
      if (wake_.wait_for(hold, kSettleProbeInterval, [this] { return stopping_; })) break;
      std::vector<std::string> settled;
      std::vector<std::string> writing;
      const auto now = std::chrono::steady_clock::now();
      for (auto it = settling_.begin(); it != settling_.end();) {
        ReplayFileStamp stamp;
        if (!StampReplayFile(it->first, &stamp)) {
          // Gone: nothing to read again, but a row waiting for it finds so.
          if (it->second.told) settled.push_back(it->first);
          it = settling_.erase(it);
          continue;
        }
        if (stamp != it->second.last) {
          if (!it->second.told) writing.push_back(it->first);
          it->second = Settling{stamp, now, true};
          ++it;
          continue;
        }
        if (now - it->second.since < kReplaySettleTime) {
          ++it;
          continue;
        }
        const ReplayWriteState state = ProbeReplayWrite(it->first);
        if (state == ReplayWriteState::kBeingWritten) {
          ++it;
          continue;
        }
        const auto known = reported_.find(it->first);
        const bool changed = known == reported_.end() || known->second != stamp;
        if (state == ReplayWriteState::kComplete && changed) Remember(it->first, stamp);
        if ((state == ReplayWriteState::kComplete && changed) || it->second.told) {
          settled.push_back(it->first);
        }
        it = settling_.erase(it);
      }
      if (settled.empty() && writing.empty()) continue;
      const Report report = report_;
      const Report told = writing_;
      hold.unlock();
      for (const std::string& path : writing) {
        if (told) told(path);
      }
      for (const std::string& path : settled) report(path);
      hold.lock();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = true;
  Report report_;
  Report writing_;
  // The content each replay was last reported with.
  std::map<std::string, ReplayFileStamp> reported_;
  std::map<std::string, Settling> settling_;
  std::thread thread_;
};

class ReplayWatchDelegate : public zelvo::ReadDirectoryChangesDelegate {
 public:
  virtual ~ReplayWatchDelegate() = default;

  void Begin(CReplayTools::SurveillanceCallback* callback) {
    callback_.store(callback);
    stop_.store(false);
    settling_.Start(
        [this](const std::string& path) {
          if (CReplayTools::SurveillanceCallback* to = callback_.load(); to && !stop_.load()) {
            to->OnReplayChanged(path);
          }
        },
        [this](const std::string& path) {
          if (CReplayTools::SurveillanceCallback* to = callback_.load(); to && !stop_.load()) {
            to->OnReplayWriting(path);
          }
        });
  }
  bool StillBeingWritten(const std::string& path) { return settling_.StillBeingWritten(path); }
  void Stop() {
    stop_.store(true);
    settling_.Stop();
  }
  bool Calls(CReplayTools::SurveillanceCallback* callback) const {
    return callback_.load() == callback;
  }

  void OnFileChanged(const std::string& path) override {
    if (!HasReplayExtension(path)) return;
    while (!stop_.load()) {
      switch (ProbeReplayWrite(path)) {
        case ReplayWriteState::kComplete:
          settling_.Reported(path);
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

  void OnFileWritten(const std::string& path) override {
    if (HasReplayExtension(path)) settling_.Written(path);
  }

 private:
  std::atomic<CReplayTools::SurveillanceCallback*> callback_{nullptr};
  std::atomic<bool> stop_{false};
  SettlingReplays settling_;
};

// Lives for the whole run, so the watcher can always point at it.
ReplayWatchDelegate g_delegate;
// The watcher in use; touched on the UI thread only.
std::unique_ptr<zelvo::ReadDirectoryChangesNotifyer> g_watcher;

}  // namespace

CReplayTools::~CReplayTools() = default;

void CReplayTools::SurveillanceCallback::OnReplayChanged(const std::string&) {}

void CReplayTools::SurveillanceCallback::OnReplayWriting(const std::string&) {}

bool ReplayStillBeingWritten(const std::string& path) { return g_delegate.StillBeingWritten(path); }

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
  // A folder that cannot be watched (no thread or inotify instance to be
  // had) leaves the list as it is: new replays show at the next listing.
  if (!g_watcher->AddDirectory(folder)) {
    LOG(WARNING) << "New replays are not watched for: the watcher of " << folder
                 << " could not start";
  }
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
