#include "foundation/zelvo/directory_watch_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/zelvo/inotify_instance.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"

namespace zelvo {
namespace {

// Deletions are watched only to forget names a listing reported; the self
// events tell when a folder (above all the root) goes away. A file closed
// after writing is how a change of content shows, whole or in pieces.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                IN_EXCL_UNLINK;

// Room for many records at once (one needs at most sizeof(inotify_event) +
// NAME_MAX + 1 bytes).
constexpr size_t kReadBufferSize = 64 * 1024;

// A read pass hands over what it has once this many paths are ready, so that
// a steady stream of events cannot hold deliveries back indefinitely.
constexpr size_t kHandOverCount = 256;

struct Listing {
  std::vector<std::string> folders;
  std::vector<std::string> others;  // files, links, anything not a folder
};

// The names in the folder open at `fd`, each group sorted so that the order
// of reports does not depend on the file system.
Listing ListFolder(int fd) {
  Listing listing;
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return listing;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return listing;
  }
  // The copy shares the read position with `fd`, which may have been listed
  // before.
  rewinddir(dir);
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    bool is_folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st;
      is_folder = fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    (is_folder ? listing.folders : listing.others).emplace_back(name);
  }
  closedir(dir);
  std::sort(listing.folders.begin(), listing.folders.end());
  std::sort(listing.others.begin(), listing.others.end());
  return listing;
}

// Folders below the root are entered only as themselves, never through a
// symbolic link, so the tree cannot loop or reach outside.
int OpenSubfolder(int parent_fd, const std::string& name) {
  return openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool IsShortage(int error) {
  return error == ENOSPC || error == ENOMEM || error == EMFILE || error == ENFILE;
}

std::string JoinRelative(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

bool IsAtOrBelow(const std::string& path, const std::string& folder) {
  if (path.size() == folder.size()) return path == folder;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

DirectoryWatchTree::DirectoryWatchTree(std::string root, InotifyInstance* inotify)
    : root_(std::move(root)), inotify_(inotify), buffer_(kReadBufferSize) {}

DirectoryWatchTree::~DirectoryWatchTree() = default;

bool DirectoryWatchTree::Start() {
  if (root_wd_ >= 0 || stopped_ || root_.empty() || !inotify_->valid()) return false;
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  int wd = fstat(fd, &st) == 0 ? inotify_->AddWatch(fd, kWatchMask) : -1;
  if (wd >= 0) {
    root_device_ = st.st_dev;
    root_inode_ = st.st_ino;
    root_wd_ = wd;
    folders_[wd] = std::string();
    WalkResult result;
    std::vector<std::string> none;
    WatchBelow(fd, wd, std::string(), Walk::kQuiet, &result, &none);
    close(fd);
    // Half a tree watched would look like success while files went unseen.
    if (!result.short_of_resources) return true;
  } else {
    close(fd);
  }
  for (const auto& folder : folders_) inotify_->RemoveWatch(folder.first);
  folders_.clear();
  root_wd_ = -1;
  return false;
}

bool DirectoryWatchTree::ReadEvents(std::vector<std::string>* added,
                                    std::vector<std::string>* written) {
  const size_t first = added->size();
  for (;;) {
    ssize_t count = read(inotify_->fd(), buffer_.data(), buffer_.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno == EAGAIN) {
      // Every event older than the listings has been read: what they found
      // can no longer come back as a queued event.
      listed_.clear();
      return true;
    }
    if (count <= 0) return false;
    const size_t size = static_cast<size_t>(count);
    size_t offset = 0;
    while (offset + sizeof(inotify_event) <= size) {
      inotify_event event;
      std::memcpy(&event, buffer_.data() + offset, sizeof event);
      const char* name_start = buffer_.data() + offset + sizeof event;
      offset += sizeof event + event.len;
      if (offset > size) break;
      // The name is padded with NULs up to `len`.
      std::string name(name_start, strnlen(name_start, event.len));
      HandleEvent(event, name, added, written);
    }
    if (added->size() - first >= kHandOverCount) return true;
  }
}

void DirectoryWatchTree::HandleEvent(const inotify_event& event, const std::string& name,
                                     std::vector<std::string>* added,
                                     std::vector<std::string>* written) {
  if (stopped_) return;
  if (event.mask & IN_Q_OVERFLOW) {
    // The partner of a pending departure may be among the lost events; the
    // walk finds every folder where it now is.
    pending_.reset();
    LOG(WARNING) << "Change events under " << root_
                 << " were lost; files added meanwhile to folders already watched are not reported";
    Resync(added);
    return;
  }
  if (pending_ && !((event.mask & IN_MOVED_TO) && event.cookie == pending_->cookie)) {
    SettleDeparture();
  }
  auto folder = folders_.find(event.wd);
  if (folder == folders_.end()) return;  // a watch given up already
  if (event.mask & IN_IGNORED) {
    if (event.wd == root_wd_) {
      StopWatching();
    } else {
      folders_.erase(folder);
    }
    return;
  }
  if (event.mask & IN_MOVE_SELF) {
    // A folder below the root moving is seen in its parent; the root moving
    // means its path now names something else, or nothing.
    if (event.wd == root_wd_) StopWatching();
    return;
  }
  if (event.mask & IN_DELETE_SELF) return;  // IN_IGNORED follows

  const int wd = event.wd;
  const bool is_folder = (event.mask & IN_ISDIR) != 0;
  const std::string relative_path = JoinRelative(folder->second, name);

  if (event.mask & IN_CLOSE_WRITE) {
    // A writer in pieces closes the file after every one: a pass names it
    // once.
    const std::string path = FullPath(relative_path);
    if (written && std::find(written->begin(), written->end(), path) == written->end()) {
      written->push_back(path);
    }
    return;
  }
  if (event.mask & IN_DELETE) {
    listed_.erase({wd, name});
    return;
  }
  if (event.mask & IN_MOVED_FROM) {
    listed_.erase({wd, name});
    pending_ = Departure{event.cookie, wd, relative_path, is_folder};
    return;
  }
  if (event.mask & IN_CREATE) {
    if (TakeListed(wd, name)) return;
    if (is_folder) {
      FolderArrived(relative_path, Walk::kReportFiles, added);
    } else {
      added->push_back(FullPath(relative_path));
    }
    return;
  }
  if (event.mask & IN_MOVED_TO) {
    std::optional<Departure> from = std::move(pending_);
    pending_.reset();
    if (TakeListed(wd, name)) return;
    if (!is_folder) {
      // Only a new name in the same folder is a rename; anything else brings
      // the file to a folder where it was not.
      if (!from || from->wd != wd) added->push_back(FullPath(relative_path));
      return;
    }
    if (from && RenameFolder(from->relative_path, relative_path)) return;
    // A folder from outside brings nothing new; one that moved inside the
    // tree before it could be watched was created here, like its files.
    FolderArrived(relative_path, from ? Walk::kReportFiles : Walk::kQuiet, added);
  }
}

void DirectoryWatchTree::SettleDeparture() {
  if (!pending_) return;
  Departure departure = std::move(*pending_);
  pending_.reset();
  if (departure.is_folder) ForgetFolder(departure.relative_path);
}

void DirectoryWatchTree::FolderArrived(const std::string& relative_path, Walk walk,
                                       std::vector<std::string>* added) {
  bool parent_missing = false;
  int fd = OpenRelative(relative_path, &parent_missing);
  if (fd < 0) {
    // The folder itself being gone is told by its own later events. A folder
    // above it gone from its known path has moved on, and the events still
    // queued cannot tell where this one went: look at the tree as it is.
    if (parent_missing) Resync(added);
    return;
  }
  WalkResult result;
  WatchFolder(fd, relative_path, walk, &result, added);
  close(fd);
  if (result.short_of_resources) {
    LOG(WARNING) << "Out of inotify watches or descriptors: files added later under "
                 << FullPath(relative_path) << " are not reported";
  }
}

void DirectoryWatchTree::WatchFolder(int fd, const std::string& relative_path, Walk walk,
                                     WalkResult* result, std::vector<std::string>* added) {
  int wd = inotify_->AddWatch(fd, kWatchMask);
  if (wd < 0) {
    if (!IsShortage(errno)) return;  // not ours to read: nothing to watch or list
    result->short_of_resources = true;
    // Without a watch, what is there now can still be reported.
    if (walk != Walk::kReportFiles) return;
  } else {
    result->seen.insert(wd);
    auto known = folders_.find(wd);
    const bool was_known = known != folders_.end();
    // The file system is ahead of the events still queued; its present path
    // is the one to report under.
    folders_[wd] = relative_path;
    if (was_known && walk != Walk::kResync) return;
    if (!was_known && walk == Walk::kResync) walk = Walk::kReportFiles;
  }
  WatchBelow(fd, wd, relative_path, walk, result, added);
}

void DirectoryWatchTree::WatchBelow(int fd, int wd, const std::string& relative_path, Walk walk,
                                    WalkResult* result, std::vector<std::string>* added) {
  const bool report = walk == Walk::kReportFiles;
  Listing listing = ListFolder(fd);
  if (report) {
    for (const std::string& name : listing.others) {
      if (wd >= 0) listed_.emplace(wd, name);
      added->push_back(FullPath(JoinRelative(relative_path, name)));
    }
  }
  for (const std::string& name : listing.folders) {
    int child = OpenSubfolder(fd, name);
    if (child < 0) {
      if (IsShortage(errno)) result->short_of_resources = true;
      continue;
    }
    if (report && wd >= 0) listed_.emplace(wd, name);
    WatchFolder(child, JoinRelative(relative_path, name), walk, result, added);
    close(child);
  }
}

void DirectoryWatchTree::Resync(std::vector<std::string>* added) {
  if (stopped_) return;
  int fd = OpenRoot();
  if (fd < 0) {
    // Gone, or something else at its path now, and the news of it was among
    // the lost events.
    if (errno != EMFILE && errno != ENFILE && errno != ENOMEM) StopWatching();
    return;
  }
  // The root keeps its watch for as long as it exists.
  int wd = inotify_->AddWatch(fd, kWatchMask);
  if (wd != root_wd_) {
    close(fd);
    if (wd >= 0) inotify_->RemoveWatch(wd);
    StopWatching();
    return;
  }
  WalkResult result;
  result.seen.insert(wd);
  WatchBelow(fd, wd, std::string(), Walk::kResync, &result, added);
  close(fd);
  // Folders the walk did not meet have left the tree.
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (result.seen.count(it->first) == 0) {
      inotify_->RemoveWatch(it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
  if (result.short_of_resources) {
    LOG(WARNING) << "Out of inotify watches or descriptors: some folders under " << root_
                 << " are no longer watched";
  }
}

bool DirectoryWatchTree::RenameFolder(const std::string& from, const std::string& to) {
  bool found = false;
  for (auto& folder : folders_) {
    if (!IsAtOrBelow(folder.second, from)) continue;
    folder.second = to + folder.second.substr(from.size());
    found = true;
  }
  return found;
}

void DirectoryWatchTree::ForgetFolder(const std::string& relative_path) {
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (it->first != root_wd_ && IsAtOrBelow(it->second, relative_path)) {
      inotify_->RemoveWatch(it->first);
      it = folders_.erase(it);
    } else {
      ++it;
    }
  }
}

bool DirectoryWatchTree::TakeListed(int wd, const std::string& name) {
  return listed_.erase({wd, name}) > 0;
}

void DirectoryWatchTree::StopWatching() {
  for (const auto& folder : folders_) inotify_->RemoveWatch(folder.first);
  folders_.clear();
  listed_.clear();
  pending_.reset();
  stopped_ = true;
}

int DirectoryWatchTree::OpenRoot() const {
  int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_dev != root_device_ || st.st_ino != root_inode_) {
    close(fd);
    errno = ENOENT;
    return -1;
  }
  return fd;
}

int DirectoryWatchTree::OpenRelative(const std::string& relative_path, bool* parent_missing) const {
  *parent_missing = false;
  int fd = OpenRoot();
  if (fd < 0) *parent_missing = errno == ENOENT;
  size_t start = 0;
  while (fd >= 0 && start < relative_path.size()) {
    size_t end = relative_path.find('/', start);
    if (end == std::string::npos) end = relative_path.size();
    int next = OpenSubfolder(fd, relative_path.substr(start, end - start));
    close(fd);
    fd = next;
    if (fd < 0 && end < relative_path.size()) *parent_missing = true;
    start = end + 1;
  }
  return fd;
}

std::string DirectoryWatchTree::FullPath(const std::string& relative_path) const {
  return relative_path.empty() ? root_ : base::JoinPath(root_, relative_path);
}

}  // namespace zelvo
