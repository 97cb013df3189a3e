#include "platform/win/instance_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/win/user_runtime_path.h"

namespace win {
namespace {

constexpr char kRequestMagic[] = "TBCD";
constexpr int kListenBacklog = 8;

void AppendU32(std::string* out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((value >> shift) & 0xFF));
}

uint32_t ReadU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool MakeAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  // The path must fit with its terminating zero; an empty path would mean
  // an unnamed or abstract socket, neither of which is ours.
  if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.data(), path.size());
  return true;
}

int NewSocket() { return socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

class Deadline {
 public:
  explicit Deadline(int timeout_ms)
      : end_(std::chrono::steady_clock::now() +
             std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms)) {}
  int RemainingMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

 private:
  std::chrono::steady_clock::time_point end_;
};

// Waits for `events` on fd until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd entry = {fd, events, 0};
    int ready = poll(&entry, 1, deadline.RemainingMs());
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool SendAll(int fd, const std::string& bytes, const Deadline& deadline) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool ReceiveAck(int fd, const Deadline& deadline) {
  std::string received;
  char buffer[kCopyDataAckBytes];
  while (received.size() < kCopyDataAckBytes) {
    ssize_t n = recv(fd, buffer, kCopyDataAckBytes - received.size(), 0);
    if (n > 0) {
      received.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return false;  // closed without handling the record
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd, POLLIN, deadline)) return false;
    } else {
      return false;
    }
  }
  return received.compare(0, kCopyDataAckBytes, kCopyDataAck, kCopyDataAckBytes) == 0;
}

// Whether something answers at the path right now.
bool SomeoneListens(const sockaddr_un& address) {
  int probe = NewSocket();
  if (probe < 0) return true;  // cannot tell: assume the name is taken
  int result = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  int error = errno;
  close(probe);
  // A full backlog (EAGAIN) still means a live listener.
  return result == 0 || error != ECONNREFUSED;
}

}  // namespace

std::string EncodeCopyDataRequest(const CopyDataRecord& record) {
  std::string bytes(kRequestMagic, 4);
  AppendU32(&bytes, record.id);
  AppendU32(&bytes, static_cast<uint32_t>(record.data.size()));
  bytes += record.data;
  return bytes;
}

CopyDataParse ParseCopyDataRequest(const std::string& bytes, CopyDataRecord* record) {
  size_t magic_seen = bytes.size() < 4 ? bytes.size() : 4;
  if (bytes.compare(0, magic_seen, kRequestMagic, magic_seen) != 0)
    return CopyDataParse::kMalformed;
  if (bytes.size() < kCopyDataHeaderBytes) return CopyDataParse::kIncomplete;
  uint32_t count = ReadU32(bytes, 8);
  if (count > kCopyDataMaxBytes) return CopyDataParse::kMalformed;
  size_t total = kCopyDataHeaderBytes + count;
  if (bytes.size() < total) return CopyDataParse::kIncomplete;
  if (bytes.size() > total) return CopyDataParse::kMalformed;
  record->id = ReadU32(bytes, 4);
  record->data = bytes.substr(kCopyDataHeaderBytes);
  return CopyDataParse::kComplete;
}

std::string InstanceSocketPath(const std::string& property_name) {
  // Only a path that fits a socket's address can be listened on; a long
  // runtime folder leaves the socket to a shorter place.
  return UserRuntimePath(property_name, ".sock", sizeof(sockaddr_un{}.sun_path) - 1);
}

bool PeerUid(int fd, uid_t* uid) {
  ucred credentials;
  socklen_t size = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
      size != sizeof(credentials)) {
    return false;
  }
  *uid = credentials.uid;
  return true;
}

bool SendCopyData(const std::string& socket_path, const CopyDataRecord& record, int timeout_ms,
                  uid_t listener_uid) {
  sockaddr_un address;
  if (record.data.size() > kCopyDataMaxBytes || !MakeAddress(socket_path, &address)) return false;
  Deadline deadline(timeout_ms);
  int fd = NewSocket();
  if (fd < 0) return false;
  bool handled = false;
  int connected;
  for (;;) {
    connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (connected == 0) break;
    if (errno == EINTR) continue;
    // A full backlog (the listener busy, or flooded): room comes as it
    // takes connections, and nothing signals it.
    if (errno != EAGAIN || deadline.RemainingMs() == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  uid_t peer = 0;
  if (connected == 0 && PeerUid(fd, &peer) && peer == listener_uid) {
    handled = SendAll(fd, EncodeCopyDataRequest(record), deadline) && ReceiveAck(fd, deadline);
  }
  close(fd);
  return handled;
}

bool SendCopyDataAck(int fd) {
  // The answer is tiny and the socket's buffer empty: it goes at once or the
  // peer is gone.
  ssize_t n;
  do {
    n = send(fd, kCopyDataAck, kCopyDataAckBytes, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n == static_cast<ssize_t>(kCopyDataAckBytes);
}

InstanceSocketServer::~InstanceSocketServer() { Close(); }

bool InstanceSocketServer::Listen(const std::string& socket_path) {
  Close();
  sockaddr_un address;
  if (!MakeAddress(socket_path, &address)) return false;
  int fd = NewSocket();
  if (fd < 0) return false;
  const sockaddr* raw = reinterpret_cast<const sockaddr*>(&address);
  if (bind(fd, raw, sizeof(address)) != 0) {
    struct stat st;
    // Only a socket of ours that nobody answers on any more is taken over;
    // a live instance, another user's socket or any other file is left be.
    bool stale = errno == EADDRINUSE && lstat(socket_path.c_str(), &st) == 0 &&
                 S_ISSOCK(st.st_mode) && st.st_uid == geteuid() && !SomeoneListens(address);
    if (!stale || unlink(socket_path.c_str()) != 0 || bind(fd, raw, sizeof(address)) != 0) {
      close(fd);
      return false;
    }
  }
  struct stat st;
  if (chmod(socket_path.c_str(), 0600) != 0 || lstat(socket_path.c_str(), &st) != 0 ||
      listen(fd, kListenBacklog) != 0) {
    unlink(socket_path.c_str());
    close(fd);
    return false;
  }
  fd_ = fd;
  path_ = socket_path;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  return true;
}

int InstanceSocketServer::AcceptPeer(uid_t allowed_uid) {
  if (fd_ < 0) return -1;
  for (;;) {
    int peer = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (peer < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
      return kAcceptFailed;
    }
    uid_t uid = 0;
    if (PeerUid(peer, &uid) && uid == allowed_uid) return peer;
    close(peer);
  }
}

void InstanceSocketServer::Close() {
  if (fd_ < 0) return;
  struct stat st;
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
    unlink(path_.c_str());
  }
  close(fd_);
  fd_ = -1;
  path_.clear();
}

}  // namespace win
