/*
 * Runs one HTTP exchange at a time through a CurlDriver. Open validates the target and headers and
 * keeps a CurlRequest in prepared_. SendRequest starts a copy of it with the body attached and
 * runs the driver until body bytes begin to arrive. ReadBody then keeps the driver running while
 * it hands out the bytes that the body callback buffered in pending_. ExecuteToStream chains these
 * steps and builds an HttpResponse. Cancel may come from another thread, and it coordinates with
 * BusyScope through lock_, cancelled_, cancel_while_busy_ and busy_.
 */
#include "app/net/http_request.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/net/http_utils.h"
#include "foundation/zelvo/ascii_chars.h"
#include "foundation/zelvo/string_utils.h"

namespace net {
namespace {

// A body is read in blocks of at most this many bytes.
constexpr size_t kReadBlock = 4096;
// The explicit length of 3 is needed: built from the literal alone, the string would stop at the
// NUL and leave NUL out of the set.
bool HasBreakingBytes(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// Returns the first case-insensitive match. For example, "X-Set-Cookie: a" finds "set-cookie:" at
// 2. A needle longer than the text gives npos without comparing anything.
size_t FindNoCase(const std::string& text, const char* needle) {
  const size_t length = std::strlen(needle);
  for (size_t at = 0; at + length <= text.size(); ++at) {
    if (strncasecmp(text.data() + at, needle, length) == 0) return at;
  }
  return std::string::npos;
}

}  // namespace

// Marks the request as being driven by its owning thread, so that Cancel
// stops the transfer instead of tearing the handles down underneath it; a
// cancel that came in meanwhile closes the request once the work is over.
class HttpRequest::BusyScope {
 public:
  explicit BusyScope(HttpRequest* request) : request_(request) {
    std::lock_guard<std::mutex> guard(request_->lock_);
    // Only the outermost scope clears the flag, so when ExecuteToStream and SendRequest nest, the
    // inner scope cannot lose a cancel that arrived during the outer one.
    if (request_->busy_++ == 0) request_->cancel_while_busy_ = false;
  }
  ~BusyScope() {
    bool close = false;
    {
      std::lock_guard<std::mutex> guard(request_->lock_);
      if (--request_->busy_ == 0) {
        close = request_->cancel_while_busy_;
        request_->cancel_while_busy_ = false;
      }
    }
    // Close runs after the lock is released because it calls the call-back, which may call Cancel
    // and take lock_ again.
    if (close) request_->Close();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  HttpRequest* request_;
};

HttpRequest::HttpRequest(const UrlParts& target, const UrlParts& proxy)
    : target_(target), proxy_(proxy) {}

// No event is sent here: the call-back is cleared first, and ReleaseHandles is used rather than
// Close.
HttpRequest::~HttpRequest() {
  callback_ = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = true;
  }
  ReleaseHandles();
}

void HttpRequest::Close() {
  ReleaseHandles();
  Notify(kHttpEventHandlesClosed, nullptr);
}

// Clears the per-response state too, so that the next request starts with no leftover headers or
// body bytes.
void HttpRequest::ReleaseHandles() {
  driver_.Close();
  prepared_ = CurlRequest();
  response_headers_.clear();
  pending_.clear();
  body_started_ = false;
}

// An idle request is closed on the calling thread. For a busy one, the driver is stopped and the
// closing is left to the last BusyScope that ends.
void HttpRequest::Cancel() {
  bool idle = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = true;
    idle = busy_ == 0;
    if (!idle) {
      cancel_while_busy_ = true;
      driver_.Stop();
    }
  }
  if (idle) Close();
}

bool HttpRequest::IsCancelled() const {
  std::lock_guard<std::mutex> guard(lock_);
  return cancelled_;
}

void HttpRequest::Notify(int event, HttpResponse* response) {
  if (callback_) callback_(event, this, response);
}

bool HttpRequest::OpenGet(const std::string* referrer, const std::vector<std::string>* accept_types,
                          const std::string* user_agent, int receive_timeout_ms) {
  return Open(referrer, accept_types, user_agent, receive_timeout_ms);
}

bool HttpRequest::OpenPost(const std::string* referrer,
                           const std::vector<std::string>* accept_types,
                           const std::string* user_agent, int receive_timeout_ms) {
  return Open(referrer, accept_types, user_agent, receive_timeout_ms);
}

// Each header becomes a single "name: value" line, so an empty name, a colon in the name or a CR,
// LF or NUL anywhere would change how those lines are split.
bool HttpRequest::HeadersAreSafe() const {
  for (const auto& header : headers_) {
    if (header.first.empty() || header.first.find(':') != std::string::npos ||
        HasBreakingBytes(header.first) || HasBreakingBytes(header.second)) {
      return false;
    }
  }
  return true;
}

bool HttpRequest::Open(const std::string* referrer, const std::vector<std::string>* accept_types,
                       const std::string* user_agent, int receive_timeout_ms) {
  // Because Open closes first, reopening sends kHttpEventHandlesClosed before
  // kHttpEventRequestOpened.
  Close();
  if (target_.GetService() != kServiceHttp || !HeadersAreSafe()) return false;
  if (referrer && HasBreakingBytes(*referrer)) return false;
  if (accept_types) {
    for (const std::string& type : *accept_types) {
      if (HasBreakingBytes(type)) return false;
    }
  }
  const bool secure = target_.scheme() == "HTTPS";
  CurlRequest request;
  request.url = (secure ? "https://" : "http://") + target_.host();
  // A port of 0 adds nothing to the URL, leaving the scheme's default port.
  if (target_.port() != 0) request.url += ":" + std::to_string(target_.port());
  request.url += zelvo::UrlEscape(target_.path());
  request.verb = verb_;
  // A negative time-out is clamped to 0, which means no bound.
  request.stall_timeout_ms = std::max(0, receive_timeout_ms);

  if (accept_types && !accept_types->empty()) {
    std::string accept = "Accept: ";
    for (size_t i = 0; i < accept_types->size(); ++i) {
      if (i > 0) accept += ", ";
      accept += (*accept_types)[i];
    }
    request.header_lines.push_back(accept);
  }
  bool has_content_type = false;
  for (const auto& header : headers_) {
    if (strcasecmp(header.first.c_str(), "Content-Type") == 0) has_content_type = true;
    request.header_lines.push_back(CurlHeaderLine(header.first, header.second));
  }
  // A body goes out as it is: no content type of libcurl's choosing, and no
  // wait for a "100 Continue".
  if (!has_content_type) request.header_lines.push_back("Content-Type:");
  request.header_lines.push_back("Expect:");

  request.user_agent = user_agent ? *user_agent : BuildUserAgent();
  if (referrer) request.referrer = *referrer;
  if (proxy_.IsValid()) request.proxy = proxy_.Format();
  request.on_header = [this](const char* data, size_t size) { return OnHeader(data, size); };
  // This callback fills pending_ for ReadBody and sets body_started_, the flag SendRequest waits
  // on.
  request.on_body = [this](const char* data, size_t size) {
    pending_.append(data, size);
    body_started_ = true;
    return true;
  };
  if (!driver_.Open(request)) {
    ReleaseHandles();
    return false;
  }
  prepared_ = std::move(request);
  Notify(kHttpEventRequestOpened, nullptr);
  return true;
}

bool HttpRequest::StartTransfer() {
  response_headers_.clear();
  pending_.clear();
  body_started_ = false;

  CurlRequest request = prepared_;
  const std::string& verb = prepared_.verb;
  // POST always carries the body, even an empty one. Other verbs carry it only when it is
  // non-empty, and HEAD never does: a GET with body "x" sends it, a HEAD with body "x" does not.
  if (verb != "HEAD" && (verb == "POST" || !body_.empty())) request.body = body_;
  if (!driver_.Open(std::move(request)) || !driver_.Start()) return false;
  std::lock_guard<std::mutex> guard(lock_);
  // A Cancel that arrived after the busy scope began but before the transfer started is honoured
  // here.
  if (cancel_while_busy_) driver_.Stop();
  return true;
}

bool HttpRequest::SendRequest() {
  if (!driver_.is_open()) return false;
  BusyScope busy(this);
  auto headers_arrived = [this] { return body_started_; };
  if (!StartTransfer()) return false;
  driver_.RunUntil(headers_arrived);
  // A response code of 0 means no response arrived.
  if (driver_.ResponseCode() == 0) return false;
  Notify(kHttpEventRequestSent, nullptr);
  return true;
}

size_t HttpRequest::ReadBody(char* buffer, size_t size) {
  // With 1000 bytes pending and 4096 asked for, the driver runs until 4096 bytes are buffered or
  // the transfer stops, and then at most 4096 bytes are copied out and removed from the front.
  if (pending_.size() < size && driver_.running()) {
    driver_.RunUntil([this, size] { return pending_.size() >= size; });
  }
  const size_t count = std::min(size, pending_.size());
  std::memcpy(buffer, pending_.data(), count);
  pending_.erase(0, count);
  return count;
}

// The transfer has finished without error, and ReadBody has taken every buffered byte.
bool HttpRequest::BodyEndedCleanly() const {
  return driver_.is_open() && !driver_.running() && driver_.result() == CURLE_OK &&
         pending_.empty();
}

bool HttpRequest::OnHeader(const char* data, size_t size) {
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Each response (a redirect, a "100 Continue") starts over.
  if (line.compare(0, 5, "HTTP/") == 0) response_headers_.clear();
  // The blank line that ends the headers is dropped once its CR and LF are stripped.
  if (!line.empty()) response_headers_.push_back(std::move(line));
  return true;
}

std::shared_ptr<HttpResponse> HttpRequest::ExecuteToStream(std::ostream* body,
                                                           std::ostream* cookies,
                                                           int receive_timeout_ms,
                                                           RequestForm form) {
  if (!body || body->fail()) return nullptr;
  BusyScope busy(this);
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Clears any earlier cancel so that it cannot stop this new run.
    cancelled_ = false;
  }
  const bool opened = form == RequestForm::kGet
                          ? OpenGet(nullptr, nullptr, nullptr, receive_timeout_ms)
                          : OpenPost(nullptr, nullptr, nullptr, receive_timeout_ms);
  if (!opened || !SendRequest()) return nullptr;

  auto response = std::make_shared<HttpResponse>();
  response->status_code = static_cast<int>(driver_.ResponseCode());
  response->content_type = driver_.ContentType();
  const int64_t length = driver_.ContentLength();
  // A length that is unknown or not positive is stored as 0.
  response->content_length = length > 0 ? static_cast<uint64_t>(length) : 0;
  response->last_modified = driver_.FileTime();
  response->stream = body;
  response->request = this;

  const char kSetCookie[] = "Set-Cookie:";
  const size_t kSetCookieLength = sizeof kSetCookie - 1;
  for (const std::string& line : response_headers_) {
    const size_t at = FindNoCase(line, kSetCookie);
    if (at == std::string::npos) continue;
    // For example, "Set-Cookie: a=1" gives set_cookie "a=1", and " a=1;" is written to cookies.
    // Only a line that begins with the name sets set_cookie, while every line containing it
    // anywhere goes to cookies.
    if (form == RequestForm::kGet && at == 0 && response->set_cookie.empty()) {
      const size_t value = line.find_first_not_of(" \t", kSetCookieLength);
      if (value != std::string::npos) response->set_cookie = line.substr(value);
    }
    if (cookies) *cookies << line.substr(at + kSetCookieLength) << ';';
  }
  if (cookies) cookies->flush();

  bool ended = true;
  // When a GET gets an error status, no body is read and ended stays true.
  if (form != RequestForm::kGet || !IsHttpErrorStatus(response->status_code)) {
    const uint64_t announced = response->content_length;
    // The block size follows from the announced length: 1000 gives blocks of 1000, while 0 (no
    // length) or 10000 give 4096.
    const size_t block =
        announced >= 1 && announced <= kReadBlock ? static_cast<size_t>(announced) : kReadBlock;
    std::vector<char> buffer(block);
    bool refused = false;
    while (!IsCancelled()) {
      const size_t got = ReadBody(buffer.data(), block);
      if (got == 0) break;
      body->write(buffer.data(), static_cast<std::streamsize>(got));
      if (body->fail()) {
        refused = true;
        break;
      }
      response->bytes_received += got;
      Notify(kHttpEventDataReceived, response.get());
    }
    ended = !refused && !IsCancelled() && BodyEndedCleanly();
  }
  body->flush();
  if (body->fail()) ended = false;

  // An unknown length accepts whatever arrived: with length 0 and 5000 bytes received, the length
  // becomes 5000 and the response is complete. A GET returning 404 that announced 200 bytes and
  // had its body skipped is incomplete.
  if (ended &&
      (response->content_length == 0 || response->content_length == response->bytes_received)) {
    response->content_length = response->bytes_received;
    response->complete = true;
    Notify(kHttpEventResponseComplete, response.get());
  } else {
    Notify(kHttpEventResponseIncomplete, nullptr);
  }
  return response;
}

int HttpRequest::QueryContentType(std::string* content_type, int receive_timeout_ms) {
  BusyScope busy(this);
  // Runs with the current verb and reads no body, returning once the headers are in.
  if (!OpenGet(nullptr, nullptr, nullptr, receive_timeout_ms)) return -1;
  if (!SendRequest()) return -2;
  const std::string type = driver_.ContentType();
  if (content_type && !type.empty()) *content_type = type;
  return 0;
}

void HttpRequest::SetVerb(const std::string& verb) {
  verb_ = verb;
  // Upper-casing lets "head" match the "HEAD" comparisons in StartTransfer.
  for (char& c : verb_) c = zelvo::ascii::ToUpper(c);
}

void HttpRequest::SetHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return;
  // Keys are case-sensitive, so "Accept" and "accept" are stored as two separate headers.
  headers_[name] = value;
}

std::string HttpRequest::GetHeader(const std::string& name) const {
  auto found = headers_.find(name);
  return found == headers_.end() ? std::string() : found->second;
}

std::string HttpRequest::BuildHeaderBlock() const {
  std::string block;
  for (const auto& header : headers_) block += header.first + ": " + header.second + "\r\n";
  return block;
}

std::shared_ptr<HttpRequest> CreateHttpRequest(const UrlParts& target, const UrlParts& proxy) {
  // Returns nothing for an invalid target, so an HttpRequest created here always starts from a
  // valid target.
  if (!target.IsValid()) return nullptr;
  return std::make_shared<HttpRequest>(target, proxy);
}

}  // namespace net
