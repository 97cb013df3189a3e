/*
 * Frames the messages between the client and the replay worker over one stream socket, with each
 * number sent as a raw uint32 in the host's byte order and each path as its length followed by its
 * bytes. A request is the archive path, then the folder path, then the member set, and a reply is
 * one code. The senders build the whole message in a string and hand it to SendAll. The receivers
 * read it piece by piece through ReceiveAll, which polls before every recv. Only the reply's
 * receive has a deadline; the request's parts wait until they arrive or the peer goes.
 */
#include "app/replay/replay_worker_protocol.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

// The order here must match the bit numbering: bit 0 (kReplayDetailsMember) names
// "replay.details", and bit 3 names "replay.resumable.events".
const char* const kReplayMemberNames[kReplayMemberCount] = {
    "replay.details",
    "replay.server.battlelobby",
    "replay.initData",
    "replay.resumable.events",
};

namespace {

// Far beyond any path; a longer length means the stream is not ours.
constexpr uint32_t kMaxPathSize = 64 * 1024;

// A send may take only part of the buffer, so the loop moves past what went and tries again. An
// interrupted call is retried, and any other error gives false.
bool SendAll(int socket, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// The milliseconds are truncated and then one is added, so 2.4 ms left becomes 2 and then 3. A
// deadline already past clamps to 0, so poll returns at once. No deadline gives -1, which poll
// takes as no time limit.
int PollTimeout(WorkerDeadline deadline) {
  if (deadline == kNoWorkerDeadline) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Rounded up, so that a wait never ends before the deadline.
  return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, INT_MAX));
}

WorkerReceive ReceiveAll(int socket, WorkerDeadline deadline, char* data, size_t size) {
  while (size > 0) {
    pollfd ready = {socket, POLLIN, 0};
    const int polled = poll(&ready, 1, PollTimeout(deadline));
    if (polled < 0) {
      if (errno == EINTR) continue;
      return WorkerReceive::kFailed;
    }
    // A poll that timed out before the deadline only polls again. Its result is checked only here,
    // after the wait.
    if (polled == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return WorkerReceive::kTimedOut;
      continue;
    }
    const ssize_t got = recv(socket, data, size, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      // A reset connection counts as the peer gone, the same as an orderly end of stream.
      return errno == ECONNRESET ? WorkerReceive::kClosed : WorkerReceive::kFailed;
    }
    if (got == 0) return WorkerReceive::kClosed;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return WorkerReceive::kReceived;
}

// The value is read through a byte buffer, so `*value` is left untouched unless every byte of it
// arrived.
template <typename T>
WorkerReceive ReceiveValue(int socket, WorkerDeadline deadline, T* value) {
  char bytes[sizeof(T)];
  const WorkerReceive received = ReceiveAll(socket, deadline, bytes, sizeof(bytes));
  if (received == WorkerReceive::kReceived) std::memcpy(value, bytes, sizeof(T));
  return received;
}

void AppendValue(uint32_t value, std::string* message) {
  char bytes[sizeof(value)];
  std::memcpy(bytes, &value, sizeof(value));
  message->append(bytes, sizeof(bytes));
}

// A path goes as its length, then its bytes.
bool AppendPath(const std::string& path, std::string* message) {
  // The limit is checked before the cast, so the uint32 length always equals the number of bytes
  // that follow.
  if (path.size() > kMaxPathSize || path.find('\0') != std::string::npos) return false;
  AppendValue(static_cast<uint32_t>(path.size()), message);
  message->append(path);
  return true;
}

WorkerReceive ReceivePath(int socket, std::string* path) {
  uint32_t size = 0;
  const WorkerReceive received = ReceiveValue(socket, kNoWorkerDeadline, &size);
  if (received != WorkerReceive::kReceived) return received;
  // The length is checked before the resize, so a stray length cannot claim a large buffer. A
  // length of 0 gives an empty path without reading anything.
  if (size > kMaxPathSize) return WorkerReceive::kFailed;
  path->resize(size);
  const WorkerReceive bytes = ReceiveAll(socket, kNoWorkerDeadline, path->data(), size);
  if (bytes == WorkerReceive::kReceived && path->find('\0') != std::string::npos)
    return WorkerReceive::kFailed;
  return bytes;
}

// With four members kAllReplayMembers is 0b1111, so 0 and any bit from 0x10 upward are refused.
bool IsMemberSet(ReplayMemberSet members) {
  return members != 0 && (members & ~kAllReplayMembers) == 0;
}

}  // namespace

bool SendReplayWorkerRequest(int socket, const ReplayWorkerRequest& request) {
  std::string message;
  // Everything is checked before anything is sent, so a refused request leaves the stream
  // untouched. The order of the parts must match ReceiveReplayWorkerRequest.
  if (!IsMemberSet(request.members)) return false;
  if (!AppendPath(request.archive_path, &message) || !AppendPath(request.folder, &message)) {
    return false;
  }
  AppendValue(request.members, &message);
  return SendAll(socket, message.data(), message.size());
}

bool SendReplayWorkerReply(int socket, uint32_t code) {
  std::string message;
  AppendValue(code, &message);
  return SendAll(socket, message.data(), message.size());
}

WorkerReceive ReceiveReplayWorkerRequest(int socket, ReplayWorkerRequest* request) {
  // kClosed passes through only at this first read, so a peer that closes between requests reads
  // as an end and not as an error.
  const WorkerReceive archive = ReceivePath(socket, &request->archive_path);
  if (archive != WorkerReceive::kReceived) return archive;
  // The first part without the rest is a cut message, not an end.
  if (ReceivePath(socket, &request->folder) != WorkerReceive::kReceived) {
    return WorkerReceive::kFailed;
  }
  const WorkerReceive members = ReceiveValue(socket, kNoWorkerDeadline, &request->members);
  if (members != WorkerReceive::kReceived || !IsMemberSet(request->members)) {
    return WorkerReceive::kFailed;
  }
  return WorkerReceive::kReceived;
}

// This is the only receive with a deadline; it returns kTimedOut when no whole code has come in
// time.
WorkerReceive ReceiveReplayWorkerReply(int socket, WorkerDeadline deadline, uint32_t* code) {
  return ReceiveValue(socket, deadline, code);
}
