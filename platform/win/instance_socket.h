// The per-user socket through which a second start of the program reaches
// the running instance's main window, standing in for finding that window by
// its instance property and sending it WM_COPYDATA.
//
// The running instance listens on a Unix socket named after the property;
// the sender connects, checks that the listener runs as the same user, sends
// one copy-data record and waits, within its time-out, for the acknowledgment
// that the window has handled it. The listener checks the sender's user in
// turn. One record per connection.
//
// Wire format, all integers little-endian:
//   request:  "TBCD", u32 record id (dwData), u32 byte count, the bytes
//   answer:   "TBOK", written after the record has been handled
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace win {

constexpr unsigned WM_COPYDATA = 74;

// What WM_COPYDATA carries: dwData and the bytes lpData/cbData point to.
struct CopyDataRecord {
  uint32_t id = 0;
  std::string data;
};

// Records carry small notices; anything larger is refused on both ends.
constexpr size_t kCopyDataMaxBytes = 4096;
constexpr size_t kCopyDataHeaderBytes = 12;
constexpr char kCopyDataAck[] = "TBOK";
constexpr size_t kCopyDataAckBytes = 4;

std::string EncodeCopyDataRequest(const CopyDataRecord& record);

enum class CopyDataParse { kIncomplete, kComplete, kMalformed };
// Reads the bytes received so far on one connection. kComplete fills
// `record`; bytes past the one record make the request malformed.
CopyDataParse ParseCopyDataRequest(const std::string& bytes, CopyDataRecord* record);

// The socket of the instance published under `property_name`: the first of
// the user's private runtime places where the path fits a socket address;
// empty when there is none.
std::string InstanceSocketPath(const std::string& property_name);

// Sends the record to the instance listening at `socket_path` and waits up
// to `timeout_ms` for its acknowledgment. True only when a listener running
// as `listener_uid` acknowledged it; a listener whose backlog is full is
// tried again until the time-out. False at once when nobody listens, when
// the listener is another user's (nothing is sent then), for records over
// kCopyDataMaxBytes; false after the time-out when no answer comes.
bool SendCopyData(const std::string& socket_path, const CopyDataRecord& record, int timeout_ms,
                  uid_t listener_uid);

// The user a connected Unix socket's peer ran as when it connected (or, for
// a connecting side, when the peer started listening).
bool PeerUid(int fd, uid_t* uid);

// Writes the acknowledgment on a peer's socket; false when it could not go.
bool SendCopyDataAck(int fd);

// The listening end.
class InstanceSocketServer {
 public:
  InstanceSocketServer() = default;
  ~InstanceSocketServer();
  InstanceSocketServer(const InstanceSocketServer&) = delete;
  InstanceSocketServer& operator=(const InstanceSocketServer&) = delete;

  // Listens at `socket_path` (non-blocking, mode 0600). A socket file left by
  // an instance that died is replaced; false when a live instance listens
  // there, when something other than a socket holds the name, or when the
  // path does not fit a socket address.
  bool Listen(const std::string& socket_path);

  int fd() const { return fd_; }
  bool listening() const { return fd_ >= 0; }

  // Takes the next waiting connection. Connections of any user other than
  // `allowed_uid` are closed unread, and the next one is tried. Returns the
  // peer's socket (non-blocking, close-on-exec; the caller closes it), -1
  // when none is waiting, or kAcceptFailed when one waits but cannot be
  // taken now (the process is out of descriptors or memory): it stays
  // waiting, so the listening socket stays readable, and a caller that only
  // waits for that would spin.
  static constexpr int kAcceptFailed = -2;
  int AcceptPeer(uid_t allowed_uid);

  // Stops listening and removes the socket file, unless it has meanwhile been
  // replaced by another instance's.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace win
