#include "foundation/zelvo/directory_watcher.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "foundation/zelvo/directory_watch_tree.h"
#include "foundation/zelvo/inotify_instance.h"
#include "platform/base/logging.h"
#include "platform/base/signal_stack.h"
#include "platform/win/debug_output.h"

namespace zelvo {
namespace {

constexpr int kEventsPerWait = 16;

}  // namespace

void ReadDirectoryChangesDelegate::OnFileChanged(const std::string& path) {
  // Nobody to tell but the developer: a delegate that wants the paths
  // overrides this.
  win::OutputDebugStringW(path);
}

void ReadDirectoryChangesDelegate::OnFileWritten(const std::string&) {}

struct ReadDirectoryChangesNotifyer::WatchEntry {
  explicit WatchEntry(const std::string& path) : tree(path, &inotify) {}

  InotifyInstance inotify;
  DirectoryWatchTree tree;
};

struct ReadDirectoryChangesNotifyer::Shared {
  explicit Shared(ReadDirectoryChangesDelegate* watcher_delegate) : delegate(watcher_delegate) {}
  ~Shared() {
    entries.clear();
    ClosePort();
  }

  void ThreadMain();
  // False once stopping was asked for; the paths not yet handed over are
  // dropped then.
  bool Deliver(const std::vector<std::string>& added, const std::vector<std::string>& written);
  bool OpenPort();
  void ClosePort();
  // True when the worker ended within `limit`.
  bool WaitForEnd(std::chrono::milliseconds limit);

  ReadDirectoryChangesDelegate* const delegate;
  // epoll instance serving every folder's inotify instance and the stop
  // event; -1 until the first folder is added.
  int port = -1;
  int stop_event = -1;
  // Changed by the creating thread only; the worker reaches an entry only
  // through the pointer that epoll hands back, and entries live as long as
  // this state, so at least until the worker has ended.
  std::vector<std::unique_ptr<WatchEntry>> entries;
  // Orders a new entry's setup before the worker's first use of it.
  std::mutex publish_mutex;
  std::atomic<bool> stopping{false};

  std::mutex end_mutex;
  std::condition_variable end_changed;
  bool ended = false;
};

ReadDirectoryChangesNotifyer::ReadDirectoryChangesNotifyer(ReadDirectoryChangesDelegate* delegate)
    : shared_(std::make_shared<Shared>(delegate)) {}

ReadDirectoryChangesNotifyer::~ReadDirectoryChangesNotifyer() {
  if (worker_.joinable()) {
    shared_->stopping.store(true);
    const uint64_t one = 1;
    while (write(shared_->stop_event, &one, sizeof one) < 0 && errno == EINTR) {
    }
    // The program's exit waits here on the UI thread: a delegate stuck in a
    // call (a file that never opens, a parse that never ends) must not hold
    // it for ever.
    if (shared_->WaitForEnd(kStopWaitLimit)) {
      worker_.join();
    } else {
      LOG(WARNING) << "Directory watcher left running: its delegate has not returned after "
                   << kStopWaitLimit.count() << " ms";
      worker_.detach();
    }
  }
  shared_.reset();
}

bool ReadDirectoryChangesNotifyer::AddDirectory(const std::string& path) {
  if (path.empty()) return false;
  auto entry = std::make_unique<WatchEntry>(path);
  // The tree is walked before the worker can see the entry; events from that
  // time wait in the instance's queue.
  if (!entry->inotify.valid() || !entry->tree.Start()) return false;

  Shared& shared = *shared_;
  std::lock_guard<std::mutex> publish(shared.publish_mutex);
  const bool new_port = shared.port < 0;
  if (new_port && !shared.OpenPort()) return false;
  epoll_event interest{};
  interest.events = EPOLLIN;
  interest.data.ptr = entry.get();
  if (epoll_ctl(shared.port, EPOLL_CTL_ADD, entry->inotify.fd(), &interest) != 0) {
    if (new_port) shared.ClosePort();
    return false;
  }
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([held = shared_] {
        base::EnsureAlternateSignalStack();
        held->ThreadMain();
        std::lock_guard<std::mutex> end(held->end_mutex);
        held->ended = true;
        held->end_changed.notify_all();
      });
    } catch (const std::system_error&) {
      epoll_ctl(shared.port, EPOLL_CTL_DEL, entry->inotify.fd(), nullptr);
      if (new_port) shared.ClosePort();
      return false;
    }
  }
  shared.entries.push_back(std::move(entry));
  return true;
}

void ReadDirectoryChangesNotifyer::Shared::ThreadMain() {
  std::vector<std::string> added;
  std::vector<std::string> written;
  epoll_event ready[kEventsPerWait];
  for (;;) {
    int count = epoll_wait(port, ready, kEventsPerWait, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      LOG(ERROR) << "Directory watcher stopped: epoll_wait failed: " << std::strerror(errno);
      return;
    }
    // Pairs with AddDirectory: an entry epoll hands back is fully set up.
    { std::lock_guard<std::mutex> published(publish_mutex); }
    for (int i = 0; i < count; ++i) {
      if (ready[i].data.ptr == nullptr) return;  // the stop event
    }
    for (int i = 0; i < count; ++i) {
      auto* entry = static_cast<WatchEntry*>(ready[i].data.ptr);
      added.clear();
      written.clear();
      if (!entry->tree.ReadEvents(&added, &written)) {
        // An instance that cannot be read would otherwise wake us forever.
        LOG(ERROR) << "Directory watcher cannot read its events any more: " << std::strerror(errno);
        epoll_ctl(port, EPOLL_CTL_DEL, entry->inotify.fd(), nullptr);
      }
      if (!Deliver(added, written)) return;
    }
  }
}

bool ReadDirectoryChangesNotifyer::Shared::Deliver(const std::vector<std::string>& added,
                                                   const std::vector<std::string>& written) {
  for (const std::string& path : added) {
    if (stopping.load()) return false;
    if (delegate != nullptr) delegate->OnFileChanged(path);
  }
  for (const std::string& path : written) {
    if (stopping.load()) return false;
    if (delegate != nullptr) delegate->OnFileWritten(path);
  }
  return !stopping.load();
}

bool ReadDirectoryChangesNotifyer::Shared::OpenPort() {
  port = epoll_create1(EPOLL_CLOEXEC);
  stop_event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (port >= 0 && stop_event >= 0) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.ptr = nullptr;
    if (epoll_ctl(port, EPOLL_CTL_ADD, stop_event, &interest) == 0) return true;
  }
  ClosePort();
  return false;
}

void ReadDirectoryChangesNotifyer::Shared::ClosePort() {
  if (port >= 0) close(port);
  if (stop_event >= 0) close(stop_event);
  port = -1;
  stop_event = -1;
}

bool ReadDirectoryChangesNotifyer::Shared::WaitForEnd(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> end(end_mutex);
  return end_changed.wait_for(end, limit, [this] { return ended; });
}

}  // namespace zelvo
