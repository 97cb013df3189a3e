/*
 * Runs a scripted HTTP/1.1 server on a loopback port for tests. An accept thread hands each
 * connection to a worker thread that reads one request, records it, and answers with the next
 * HttpReply queued for the path. HttpReply fields let a test delay, split, hold, cut, stall or
 * stream a reply without end. With a TLS context, a second thread per connection ends TLS and
 * relays plain bytes to Serve over a socket pair. stop_event_ wakes every poll when the server is
 * destroyed, release_event_ lets held bodies go, and mutex_ guards the reply queues, the recorded
 * requests, the counters and the worker list.
 */
#include "tests/support/http_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/err.h>

#include "foundation/curl_driver.h"

namespace testing_support {
namespace {

// The largest head accepted: a connection whose head has no blank line within this size is dropped
// unanswered.
constexpr size_t kMaxHeadSize = 256 * 1024;
// How long a finished connection waits for the client to hang up, so that
// the client reads the whole reply before the socket goes away.
constexpr int kLingerMs = 2000;

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      // Any status not listed still gets some reason phrase, keeping the status line well formed.
      return "Whatever";
  }
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Parses the head (request line and header lines, without the blank line).
void ParseHead(const std::string& head, RecordedRequest* request) {
  // The request line is split at its first and last spaces, so a target containing spaces stays
  // whole. A line with fewer than two spaces leaves method, target and version empty.
  size_t line_end = head.find("\r\n");
  std::string line = head.substr(0, line_end);
  size_t first_space = line.find(' ');
  size_t last_space = line.rfind(' ');
  if (first_space != std::string::npos && last_space > first_space) {
    request->method = line.substr(0, first_space);
    request->target = line.substr(first_space + 1, last_space - first_space - 1);
    request->version = line.substr(last_space + 1);
  }
  // Each later line becomes a header. A line without a colon is kept with an empty value, and a
  // value keeps the space after its colon: "Host: a" gives " a".
  while (line_end != std::string::npos) {
    size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    // Empty lines are skipped, including any a trailing CRLF leaves.
    if (line.empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) {
      request->headers.emplace_back(line, std::string());
    } else {
      request->headers.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
  }
}

std::string SerializeHead(const HttpReply& reply) {
  std::string head =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonPhrase(reply.status) + "\r\n";
  // A Content-Length supplied by the test is sent as given, even if it disagrees with the body,
  // and then none is added.
  bool has_length = false;
  for (const auto& header : reply.headers) {
    if (EqualsNoCase(header.first, "Content-Length")) has_length = true;
    head += header.first + ": " + header.second + "\r\n";
  }
  // With content_length off, as for the endless replies, the length is left out and the client
  // reads until the connection closes.
  if (reply.content_length && !has_length) {
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  // Every reply closes the connection, so each connection carries exactly one request.
  head += "Connection: close\r\n\r\n";
  return head;
}

}  // namespace

HttpReply HttpReply::Ok(std::string body) {
  HttpReply reply;
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::Status(int status, std::string body) {
  HttpReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

HttpReply HttpReply::Dropped() {
  HttpReply reply;
  // A budget of 0 sends nothing, and kClose lets Serve end the connection at once.
  reply.cut_after = 0;
  reply.cut = Cut::kClose;
  return reply;
}

HttpReply HttpReply::Silent() {
  HttpReply reply;
  // kStall keeps the connection open and silent until the client leaves or the server stops.
  reply.cut_after = 0;
  reply.cut = Cut::kStall;
  return reply;
}

HttpReply HttpReply::Endless() {
  HttpReply reply;
  reply.content_length = false;
  // 64 KiB of 'x' is sent again and again after the head.
  reply.endless.assign(64 * 1024, 'x');
  return reply;
}

HttpReply HttpReply::Dripping(int every_ms) {
  HttpReply reply;
  reply.content_length = false;
  // One byte every every_ms milliseconds.
  reply.endless = "x";
  reply.endless_delay_ms = every_ms;
  return reply;
}

const std::string* RecordedRequest::FindHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (EqualsNoCase(header.first, name)) return &header.second;
  }
  return nullptr;
}

HttpTestServer::HttpTestServer(ServerCertificate certificate)
    : tls_(ServerTlsContext(certificate)) {
  stop_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  release_event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Any failure here returns before the acceptor thread starts; the destructor closes whichever
  // descriptors did open.
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (stop_event_ < 0 || release_event_ < 0 || listener_ < 0) {
    ADD_FAILURE() << "test server: no socket: " << std::strerror(errno);
    return;
  }
  int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "test server: cannot listen: " << std::strerror(errno);
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
  if (stop_event_ >= 0) {
    // Signalling stop_event_ first wakes the acceptor and every worker blocked in poll, so the
    // joins below return. The acceptor is joined before the swap, so no worker can be added
    // afterwards.
    uint64_t one = 1;
    ssize_t ignored = write(stop_event_, &one, sizeof one);
    (void)ignored;
  }
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Swapped out under the lock and joined outside it, since the workers take mutex_ themselves.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
  if (listener_ >= 0) close(listener_);
  if (stop_event_ >= 0) close(stop_event_);
  if (release_event_ >= 0) close(release_event_);
}

void HttpTestServer::ReleaseHeldBodies() {
  uint64_t one = 1;
  // The eventfd counter stays non-zero once written, and nothing here reads it back, so every held
  // body, now or later, is released.
  ssize_t ignored = write(release_event_, &one, sizeof one);
  (void)ignored;
}

std::string HttpTestServer::Url(const std::string& target) const {
  return (tls_ ? "https://" : "http://") + HostAndPort() + target;
}

std::string HttpTestServer::HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

void HttpTestServer::SetReply(const std::string& path, HttpReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces the path's queue with this one reply, which then answers every request for that path.
  auto& queue = replies_[path];
  queue.clear();
  queue.push_back(std::move(reply));
}

void HttpTestServer::ThrottleRequestBodies(size_t bytes_per_second) {
  std::lock_guard<std::mutex> lock(mutex_);
  throttle_bytes_per_second_ = bytes_per_second;
  // Without a small buffer the kernel would take a whole body at once for
  // us. Connections take the listener's: the client may send before
  // accept() returns.
  if (bytes_per_second > 0) {
    int small = 4096;
    // The 4096-byte receive buffer is set on the listener, which accepted sockets inherit.
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  }
}

void HttpTestServer::QueueReply(const std::string& path, HttpReply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Queued replies are used in order, and the last one repeats.
  replies_[path].push_back(std::move(reply));
}

std::vector<RecordedRequest> HttpTestServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

size_t HttpTestServer::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

size_t HttpTestServer::connection_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connections_;
}

HttpReply HttpTestServer::NextReply(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = replies_.find(path);
  if (found == replies_.end() || found->second.empty()) {
    return HttpReply::Status(404, "not scripted");
  }
  auto& queue = found->second;
  // Returns a copy of the front and pops it only while more remain: a queue [A, B] answers A, B,
  // B, B. An unknown path or empty queue gets 404.
  HttpReply reply = queue.front();
  if (queue.size() > 1) queue.pop_front();
  return reply;
}

void HttpTestServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the stop descriptor ends the loop before another connection is accepted.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    ++connections_;
    // The rate is copied so that a later ThrottleRequestBodies call does not change a connection
    // already being served.
    const size_t rate = throttle_bytes_per_second_;
    int plain[2] = {-1, -1};
    // For TLS, Serve gets one end of a local socket pair and a relay thread joins the other end to
    // the network socket. A failed socketpair drops the connection after it was already counted.
    if (tls_ && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, plain) != 0) {
      close(client);
      continue;
    }
    if (tls_) {
      const int network = client;
      const int relayed = plain[0];
      client = plain[1];
      workers_.emplace_back([this, network, relayed] {
        RelayTls(network, relayed);
        close(relayed);
        close(network);
      });
    }
    workers_.emplace_back([this, client, rate] {
      Serve(client, rate);
      close(client);
    });
  }
}

bool HttpTestServer::Pause(int ms) const {
  if (ms <= 0) return true;
  pollfd fd = {stop_event_, POLLIN, 0};
  // Returns false as soon as the server stops, so callers abandon the connection. A zero or
  // negative wait returns true at once.
  return poll(&fd, 1, ms) == 0;
}

void HttpTestServer::WaitForClientToLeave(int client, int limit_ms) const {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  char sink[4096];
  for (;;) {
    // A negative limit means no deadline (poll with -1); otherwise the remaining milliseconds are
    // recomputed on each pass.
    int left = limit_ms < 0
                   ? -1
                   : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now())
                                          .count());
    if (limit_ms >= 0 && left <= 0) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    int ready = poll(fds, 2, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || fds[1].revents != 0) return;
    // Whatever the client sends is read and discarded; end of stream, an error, a stop or the
    // deadline ends the wait.
    ssize_t got = recv(client, sink, sizeof sink, 0);
    if (got <= 0) return;
  }
}

bool HttpTestServer::SendAll(int client, const char* data, size_t size) const {
  while (size > 0) {
    // MSG_NOSIGNAL makes a vanished client fail the send instead of raising SIGPIPE. This send
    // blocks and does not watch stop_event_.
    ssize_t sent = send(client, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool HttpTestServer::SendAllUnlessStopping(int client, const std::string& data) const {
  const char* at = data.data();
  size_t left = data.size();
  while (left > 0) {
    // Unlike SendAll, this waits for writability alongside stop_event_ and then sends without
    // blocking, so an endless reply to a client that stops reading cannot keep the destructor's
    // join waiting.
    pollfd fds[2] = {{client, POLLOUT, 0}, {stop_event_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) return false;
    const ssize_t sent = send(client, at, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) return false;
    at += sent;
    left -= static_cast<size_t>(sent);
  }
  return true;
}

HttpTestServer::Received HttpTestServer::ReceiveMore(int client, std::string* received,
                                                     size_t most) const {
  for (;;) {
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Received::kStopping;
    }
    if (fds[1].revents != 0) return Received::kStopping;
    char buffer[8192];
    // One recv of at most `most` bytes and never more than 8192. The loop repeats only after
    // EINTR.
    const ssize_t got = recv(client, buffer, std::min(most, sizeof buffer), 0);
    if (got <= 0) return Received::kClosed;
    received->append(buffer, static_cast<size_t>(got));
    return Received::kMore;
  }
}

void HttpTestServer::Serve(int client, size_t rate) {
  // Read the head, then as much body as Content-Length announces.
  std::string received;
  size_t head_end = std::string::npos;
  while (head_end == std::string::npos) {
    if (ReceiveMore(client, &received) != Received::kMore) return;
    head_end = received.find("\r\n\r\n");
    // Gives up on the connection once more than kMaxHeadSize bytes have arrived without a blank
    // line.
    if (head_end == std::string::npos && received.size() > kMaxHeadSize) return;
  }
  RecordedRequest request;
  // The head keeps its blank line, and bytes read past it already belong to the body.
  request.head = received.substr(0, head_end + 4);
  ParseHead(received.substr(0, head_end), &request);
  request.body = received.substr(head_end + 4);
  size_t body_length = 0;
  if (const std::string* length = request.FindHeader("Content-Length")) {
    // strtoul skips the space ParseHead leaves in the value. A missing or unreadable length gives
    // 0, so no body is waited for.
    body_length = std::strtoul(length->c_str(), nullptr, 10);
  }
  // A tenth of a second's worth at a time.
  const size_t read_step = rate > 0 ? std::max<size_t>(1, rate / 10) : 8192;
  while (request.body.size() < body_length) {
    // Each throttled step waits 100 ms first, e.g. rate 1000 reads 100 bytes per pause, about 1000
    // bytes a second.
    if (rate > 0 && !Pause(100)) return;
    const Received got =
        ReceiveMore(client, &request.body, std::min(read_step, body_length - request.body.size()));
    if (got == Received::kStopping) return;
    // A body cut short is recorded as it came, and still answered.
    if (got == Received::kClosed) break;
  }
  // Replies are looked up by the target without its query string.
  const std::string path = request.target.substr(0, request.target.find('?'));
  const bool head_only = request.method == "HEAD";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the reply is chosen or sent, so a test sees the request even when the reply
    // never finishes.
    requests_.push_back(request);
  }

  HttpReply reply = NextReply(path);
  if (!Pause(reply.delay_ms)) return;

  // The reply as a list of pieces with a pause before each but the first.
  std::vector<std::string> pieces;
  // A raw reply is sent byte for byte, with no head built and no splitting.
  if (!reply.raw.empty()) {
    pieces.push_back(reply.raw);
  } else {
    pieces.push_back(SerializeHead(reply));
    const std::string body = head_only ? std::string() : reply.body;
    // Splits into at most reply.pieces pieces and never more than the body has bytes. The step
    // rounds up, e.g. 10 bytes in 3 pieces gives 4, 4 and 2.
    const size_t count = std::max<size_t>(1, std::min(reply.pieces, body.size()));
    const size_t step = body.empty() ? 0 : (body.size() + count - 1) / count;
    for (size_t at = 0; at < body.size(); at += step) pieces.push_back(body.substr(at, step));
    // An empty body or a single piece goes out in one send together with the head.
    if (step == 0 || count == 1) {
      // One piece of body: send it with the head.
      std::string whole = pieces[0] + body;
      pieces.assign(1, whole);
    }
  }

  // Holding needs a boundary to wait at, and only a built single-piece reply lacks one.
  if (reply.hold_body && reply.raw.empty() && pieces.size() == 1 && !head_only) {
    // The head alone first.
    const std::string head = SerializeHead(reply);
    pieces = {head, pieces[0].substr(head.size())};
  }
  // Bytes still allowed out. A budget of std::string::npos is never reduced, so nothing is cut.
  // For example, cut_after 5 sends 5 bytes of the head and stops.
  size_t budget = reply.cut_after;
  for (size_t i = 0; i < pieces.size() && budget > 0; ++i) {
    // The body piece waits for ReleaseHeldBodies, and a stop abandons it.
    if (i == 1 && reply.hold_body && !WaitFor(release_event_, POLLIN)) return;
    if (i > 0 && !Pause(reply.piece_delay_ms)) return;
    size_t size = std::min(pieces[i].size(), budget);
    if (!SendAll(client, pieces[i].data(), size)) return;
    if (budget != std::string::npos) budget -= size;
  }
  // With the budget spent and kStall, the connection stays open and silent until the client
  // leaves. kClose instead falls through to the shutdown below.
  if (budget == 0 && reply.cut == HttpReply::Cut::kStall) {
    WaitForClientToLeave(client, -1);
    return;
  }
  // Endless data follows only a reply that was not cut, and it runs until a send fails or the
  // server stops.
  if (budget != 0 && !reply.endless.empty() && !head_only) {
    for (;;) {
      if (!Pause(reply.endless_delay_ms)) return;
      if (!SendAllUnlessStopping(client, reply.endless)) return;
    }
  }
  // Half-closing and then lingering lets the client read the whole reply before the socket is
  // closed.
  shutdown(client, SHUT_WR);
  WaitForClientToLeave(client, kLingerMs);
}

bool HttpTestServer::WaitFor(int fd, short events) const {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {stop_event_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // False whenever the server is stopping, even if fd became ready at the same time.
    return fds[1].revents == 0;
  }
}

void HttpTestServer::RelayTls(int network, int plain) const {
  // OpenSSL writes with write(): a client gone would raise SIGPIPE, which
  // ends the process. Blocked in this thread, it stays pending here and the
  // write fails with EPIPE instead.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  SSL* tls = SSL_new(tls_);
  if (tls == nullptr) return;
  // A non-blocking socket makes SSL_accept, SSL_read and SSL_write return WANT_READ or WANT_WRITE
  // instead of blocking, and each loop polls for what they ask.
  fcntl(network, F_SETFL, fcntl(network, F_GETFL) | O_NONBLOCK);
  SSL_set_fd(tls, network);
  for (;;) {
    const int accepted = SSL_accept(tls);
    if (accepted == 1) break;
    const int error = SSL_get_error(tls, accepted);
    const short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                         : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                         : 0;
    if (events == 0 || !WaitFor(network, events)) {
      // A refused certificate ends here: Serve hears the connection close.
      ERR_clear_error();
      SSL_free(tls);
      return;
    }
  }
  std::string to_network;
  bool network_open = true;  // the client may still send
  bool plain_open = true;    // Serve may still send
  bool closed_towards_network = false;
  char buffer[16384];
  // Each round moves all readable client data to Serve, flushes bytes pending for the client,
  // closes towards the client once Serve is done, then polls. to_network holds at most one chunk,
  // and the plain socket is polled only while it is empty, so Serve's output is taken no faster
  // than the client accepts it.
  for (;;) {
    while (network_open) {
      const int got = SSL_read(tls, buffer, sizeof buffer);
      if (got > 0) {
        // With Serve's end gone, relaying stops in both directions.
        if (!SendAll(plain, buffer, static_cast<size_t>(got))) {
          network_open = false;
          plain_open = false;
          to_network.clear();
        }
        continue;
      }
      const int error = SSL_get_error(tls, got);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
      // The client is done sending (or gone): so is Serve's peer.
      network_open = false;
      shutdown(plain, SHUT_WR);
    }
    while (!to_network.empty()) {
      const int sent = SSL_write(tls, to_network.data(), static_cast<int>(to_network.size()));
      if (sent > 0) {
        to_network.erase(0, static_cast<size_t>(sent));
        continue;
      }
      const int error = SSL_get_error(tls, sent);
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
      to_network.clear();
      plain_open = false;
      network_open = false;
    }
    // TLS close-notify and a half-close are sent once, after Serve has finished and all of its
    // data has reached the client.
    if (!plain_open && to_network.empty() && !closed_towards_network) {
      SSL_shutdown(tls);
      shutdown(network, SHUT_WR);
      closed_towards_network = true;
    }
    // Both directions are finished, so the relay ends.
    if (closed_towards_network && !network_open) break;

    pollfd fds[3] = {
        {network,
         static_cast<short>((network_open ? POLLIN : 0) | (to_network.empty() ? 0 : POLLOUT)), 0},
        {plain, static_cast<short>(plain_open && to_network.empty() ? POLLIN : 0), 0},
        {stop_event_, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].revents != 0) break;
    if (fds[1].revents != 0) {
      const ssize_t got = recv(plain, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        to_network.assign(buffer, static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        plain_open = false;
      }
    }
  }
  ERR_clear_error();
  SSL_free(tls);
}

void CurlTestEnvironment::SetUp() {
  // With none of these set, libcurl connects directly; a test that wants a
  // proxy names it (the test server) explicitly.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    unsetenv(name);
  }
  // libcurl's global state is set up once, before any test creates a handle, and cleaned up in
  // TearDown.
  ASSERT_EQ(CURLE_OK, curl_global_init(CURL_GLOBAL_ALL));
  CurlDriver::TrustOnlyForTests(TestAuthorityPem());
}

void CurlTestEnvironment::TearDown() { curl_global_cleanup(); }

}  // namespace testing_support
