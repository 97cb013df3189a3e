// A small HTTP server on 127.0.0.1 for tests of the HTTP clients.
//
// It listens on an ephemeral port from a thread of its own, answers each
// connection from a thread of its own with the reply scripted for the
// request's path, and records every request exactly as it arrived. Replies
// can be delayed, sent in pieces with pauses between them, cut short by a
// dropped connection, stalled (the connection held open, silent, until the
// client gives up), held after the head until the test lets the body go, or
// made endless (a body that never ends, sent as fast as the client reads or
// a trickle at a time), so that length checks, retries, size limits,
// time-outs and what happens during a transfer can be shown without any
// other host.
//
// Made with a certificate, it speaks https: each connection's TLS is ended
// by a relay of its own, which hands the plain bytes to the same scripted
// server, so every reply above works over https as well (the throttle of
// request bodies aside, which the relay's buffers blur).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_certificates.h"

namespace testing_support {

struct HttpReply {
  // What happens once `cut_after` bytes of the reply have gone out.
  enum class Cut { kClose, kStall };

  int status = 200;
  // Sent in order, after the status line.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Adds "Content-Length" with the body's size unless a header of that name
  // is scripted; without it the end of the body is the end of the connection.
  bool content_length = true;
  // When not empty, these bytes are the whole reply instead of the above.
  std::string raw;

  // Milliseconds of silence after the request has been read.
  int delay_ms = 0;
  // The body goes out in this many pieces, with a pause between them.
  size_t pieces = 1;
  int piece_delay_ms = 0;

  // Bytes of the reply (status line and headers included) sent before the
  // cut; npos sends everything.
  size_t cut_after = std::string::npos;
  Cut cut = Cut::kClose;

  // The head goes out, and the body waits until the test lets the server's
  // held bodies go (ReleaseHeldBodies).
  bool hold_body = false;

  // When not empty, sent again and again after the body, with
  // `endless_delay_ms` before each time, until the client leaves.
  std::string endless;
  int endless_delay_ms = 0;

  static HttpReply Ok(std::string body);
  static HttpReply Status(int status, std::string body = std::string());
  // Nothing is sent at all: the connection is closed after the request.
  static HttpReply Dropped();
  // Nothing is sent at all and the connection is held open.
  static HttpReply Silent();
  // Status 200 without a length and a body without end: 64 KB blocks as
  // fast as the client takes them.
  static HttpReply Endless();
  // Status 200 without a length, then one byte of body every `every_ms`,
  // for ever.
  static HttpReply Dripping(int every_ms);
};

struct RecordedRequest {
  std::string method;
  // The request target exactly as it was sent ("/a%20b?x=1").
  std::string target;
  std::string version;
  // Header lines in order, split at the first ':' with the value as sent
  // (no white space trimmed).
  std::vector<std::pair<std::string, std::string>> headers;
  // Everything up to and including the blank line, as received.
  std::string head;
  std::string body;

  // The first header of that name (compared without case), or nullptr.
  const std::string* FindHeader(const std::string& name) const;
};

class HttpTestServer {
 public:
  explicit HttpTestServer(ServerCertificate certificate = ServerCertificate::kNone);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with a certificate) followed by the
  // target.
  std::string Url(const std::string& target) const;
  // "127.0.0.1:<port>".
  std::string HostAndPort() const;

  // Replies for requests whose target, up to any '?', is `path`. Replies
  // queued for a path are used one per request; the last one stays and
  // answers every later request. Unscripted paths get 404.
  void SetReply(const std::string& path, HttpReply reply);
  void QueueReply(const std::string& path, HttpReply reply);

  // A slow link for what clients send: from the next connection on, request
  // bodies are taken at about this many bytes a second through a small
  // receive buffer, so that the sender sees its bytes leave at that pace.
  // 0 takes them as fast as they come.
  void ThrottleRequestBodies(size_t bytes_per_second);

  // Lets every body held by `hold_body` go, now and from now on.
  void ReleaseHeldBodies();

  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  // Connections accepted so far, whether or not a request followed.
  size_t connection_count() const;

 private:
  void AcceptLoop();
  void Serve(int client, size_t rate);
  // Ends the TLS of `network` and passes the bytes to and from `plain`,
  // the end Serve answers on, until both sides are done or the server
  // stops. A client that refuses the certificate never reaches Serve.
  void RelayTls(int network, int plain) const;
  // Waits for `events` on `fd`; false when the server stops first.
  bool WaitFor(int fd, short events) const;
  HttpReply NextReply(const std::string& path);
  // Sleeps up to `ms`; false when the server is stopping.
  bool Pause(int ms) const;
  // Waits until the client closes its end or the server stops.
  void WaitForClientToLeave(int client, int limit_ms) const;
  bool SendAll(int client, const char* data, size_t size) const;
  // SendAll that gives up when the server stops while the client is not
  // reading.
  bool SendAllUnlessStopping(int client, const std::string& data) const;
  enum class Received { kMore, kClosed, kStopping };
  // Waits for the client's next bytes and appends them; kClosed when it
  // hung up, kStopping when the server stops first.
  Received ReceiveMore(int client, std::string* received, size_t most = 8192) const;

  SSL_CTX* tls_ = nullptr;
  int listener_ = -1;
  int stop_event_ = -1;
  // Readable once the held bodies may go.
  int release_event_ = -1;
  uint16_t port_ = 0;
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::map<std::string, std::deque<HttpReply>> replies_;
  std::vector<RecordedRequest> requests_;
  size_t connections_ = 0;
  size_t throttle_bytes_per_second_ = 0;
};

// libcurl's process-wide set-up for a test binary, and no proxy from the
// environment: every test request must reach 127.0.0.1 directly. Certificates
// are checked against the tests' authority instead of the system's store.
// Register it from the test file with ::testing::AddGlobalTestEnvironment.
class CurlTestEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace testing_support
