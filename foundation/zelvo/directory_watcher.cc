#include "foundation/zelvo/directory_watcher.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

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

struct ReadDirectoryChangesNotifyer::WatchEntry {
  explicit WatchEntry(const std::string& path) : tree(path, &inotify) {}

  InotifyInstance inotify;
  DirectoryWatchTree tree;
};

ReadDirectoryChangesNotifyer::ReadDirectoryChangesNotifyer(ReadDirectoryChangesDelegate* delegate)
    : delegate_(delegate) {}

ReadDirectoryChangesNotifyer::~ReadDirectoryChangesNotifyer() {
  if (worker_.joinable()) {
    stopping_.store(true);
    const uint64_t one = 1;
    while (write(stop_event_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    worker_.join();
  }
  entries_.clear();
  ClosePort();
}

bool ReadDirectoryChangesNotifyer::AddDirectory(const std::string& path) {
  if (path.empty()) return false;
  auto entry = std::make_unique<WatchEntry>(path);
  // The tree is walked before the worker can see the entry; events from that
  // time wait in the instance's queue.
  if (!entry->inotify.valid() || !entry->tree.Start()) return false;

  std::lock_guard<std::mutex> publish(publish_mutex_);
  const bool new_port = port_ < 0;
  if (new_port && !OpenPort()) return false;
  epoll_event interest{};
  interest.events = EPOLLIN;
  interest.data.ptr = entry.get();
  if (epoll_ctl(port_, EPOLL_CTL_ADD, entry->inotify.fd(), &interest) != 0) {
    if (new_port) ClosePort();
    return false;
  }
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] {
        base::EnsureAlternateSignalStack();
        ThreadMain();
      });
    } catch (const std::system_error&) {
      epoll_ctl(port_, EPOLL_CTL_DEL, entry->inotify.fd(), nullptr);
      if (new_port) ClosePort();
      return false;
    }
  }
  entries_.push_back(std::move(entry));
  return true;
}

void ReadDirectoryChangesNotifyer::ThreadMain() {
  std::vector<std::string> added;
  epoll_event ready[kEventsPerWait];
  for (;;) {
    int count = epoll_wait(port_, ready, kEventsPerWait, -1);
    if (count < 0) {
      if (errno == EINTR) continue;
      LOG(ERROR) << "Directory watcher stopped: epoll_wait failed: " << std::strerror(errno);
      return;
    }
    // Pairs with AddDirectory: an entry epoll hands back is fully set up.
    { std::lock_guard<std::mutex> published(publish_mutex_); }
    for (int i = 0; i < count; ++i) {
      if (ready[i].data.ptr == nullptr) return;  // the stop event
    }
    for (int i = 0; i < count; ++i) {
      auto* entry = static_cast<WatchEntry*>(ready[i].data.ptr);
      added.clear();
      if (!entry->tree.ReadEvents(&added)) {
        // An instance that cannot be read would otherwise wake us forever.
        LOG(ERROR) << "Directory watcher cannot read its events any more: " << std::strerror(errno);
        epoll_ctl(port_, EPOLL_CTL_DEL, entry->inotify.fd(), nullptr);
      }
      if (!Deliver(added)) return;
    }
  }
}

bool ReadDirectoryChangesNotifyer::Deliver(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (stopping_.load()) return false;
    if (delegate_ != nullptr) delegate_->OnFileChanged(path);
  }
  return !stopping_.load();
}

bool ReadDirectoryChangesNotifyer::OpenPort() {
  port_ = epoll_create1(EPOLL_CLOEXEC);
  stop_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (port_ >= 0 && stop_event_ >= 0) {
    epoll_event interest{};
    interest.events = EPOLLIN;
    interest.data.ptr = nullptr;
    if (epoll_ctl(port_, EPOLL_CTL_ADD, stop_event_, &interest) == 0) return true;
  }
  ClosePort();
  return false;
}

void ReadDirectoryChangesNotifyer::ClosePort() {
  if (port_ >= 0) close(port_);
  if (stop_event_ >= 0) close(stop_event_);
  port_ = -1;
  stop_event_ = -1;
}

}  // namespace zelvo
