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
bool HasBreakingBytes(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

size_t FindNoCase(const std::string& text, const char* needle) {
  const size_t length = std::strlen(needle);
  for (size_t at = 0; at + length <= text.size(); ++at) {
    if (strncasecmp(text.data() + at, needle, length) == 0) return at;
  }
  return std::string::npos;
}

bool AppendLine(curl_slist** list, const std::string& line) {
  curl_slist* grown = curl_slist_append(*list, line.c_str());
  if (!grown) return false;
  *list = grown;
  return true;
}

}  // namespace

// Marks the request as being driven by its owning thread, so that Cancel
// stops the transfer instead of tearing the handles down underneath it; a
// cancel that came in meanwhile closes the request once the work is over.
class HttpRequest::BusyScope {
 public:
  explicit BusyScope(HttpRequest* request) : request_(request) {
    std::lock_guard<std::mutex> guard(request_->lock_);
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
    if (close) request_->Close();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  HttpRequest* request_;
};

HttpRequest::HttpRequest(const UrlParts& target, const UrlParts& proxy)
    : target_(target), proxy_(proxy) {}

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

void HttpRequest::ReleaseHandles() {
  std::unique_ptr<zelvo::CurlTransfer> transfer;
  {
    std::lock_guard<std::mutex> guard(lock_);
    transfer = std::move(transfer_);
  }
  // The transfer lets go of the easy handle before the handle goes.
  transfer.reset();
  if (easy_) curl_easy_cleanup(easy_);
  easy_ = nullptr;
  curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  response_headers_.clear();
  pending_.clear();
  body_started_ = false;
}

void HttpRequest::Cancel() {
  bool idle = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = true;
    idle = busy_ == 0;
    if (!idle) {
      cancel_while_busy_ = true;
      if (transfer_) transfer_->Stop();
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
  Close();
  if (target_.GetService() != kServiceHttp || !HeadersAreSafe()) return false;
  if (referrer && HasBreakingBytes(*referrer)) return false;
  if (accept_types) {
    for (const std::string& type : *accept_types) {
      if (HasBreakingBytes(type)) return false;
    }
  }
  easy_ = curl_easy_init();
  if (!easy_) return false;

  secure_ = target_.scheme() == "HTTPS";
  std::string url = (secure_ ? "https://" : "http://") + target_.host();
  if (target_.port() != 0) url += ":" + std::to_string(target_.port());
  url += zelvo::UrlEscape(target_.path());
  stall_limit_ms_ = std::max(0, receive_timeout_ms);

  bool listed = true;
  if (accept_types && !accept_types->empty()) {
    std::string accept = "Accept: ";
    for (size_t i = 0; i < accept_types->size(); ++i) {
      if (i > 0) accept += ", ";
      accept += (*accept_types)[i];
    }
    listed = AppendLine(&header_list_, accept);
  }
  bool has_content_type = false;
  for (const auto& header : headers_) {
    if (strcasecmp(header.first.c_str(), "Content-Type") == 0) has_content_type = true;
    // libcurl reads "Name:" as "drop that header"; "Name;" sends it empty.
    const std::string line =
        header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
    listed = listed && AppendLine(&header_list_, line);
  }
  // A body goes out as it is: no content type of libcurl's choosing, and no
  // wait for a "100 Continue".
  if (!has_content_type) listed = listed && AppendLine(&header_list_, "Content-Type:");
  listed = listed && AppendLine(&header_list_, "Expect:");
  if (!listed) return false;

  const std::string& agent = user_agent ? *user_agent : BuildUserAgent();
  CURL* easy = easy_;
  bool configured =
      zelvo::SetRequestUrl(easy, url) && curl_easy_setopt(easy, CURLOPT_FILETIME, 1L) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpRequest::OnHeader) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, this) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpRequest::OnBody) == CURLE_OK &&
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, this) == CURLE_OK;
  if (configured && referrer) {
    configured = curl_easy_setopt(easy, CURLOPT_REFERER, referrer->c_str()) == CURLE_OK;
  }
  if (configured && proxy_.IsValid()) {
    configured = curl_easy_setopt(easy, CURLOPT_PROXY, proxy_.Format().c_str()) == CURLE_OK;
  }
  // The old flags ignored a certificate issued for another name.
  if (configured && secure_) {
    configured = curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L) == CURLE_OK;
  }
  if (configured) {
    if (verb_ == "HEAD") {
      configured = curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else if (verb_ == "GET") {
      configured = curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else if (verb_ == "POST") {
      configured = curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK;
    } else {
      configured = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb_.c_str()) == CURLE_OK;
    }
  }
  if (!configured) {
    ReleaseHandles();
    return false;
  }
  Notify(kHttpEventRequestOpened, nullptr);
  return true;
}

bool HttpRequest::StartTransfer() {
  std::unique_ptr<zelvo::CurlTransfer> old;
  {
    std::lock_guard<std::mutex> guard(lock_);
    old = std::move(transfer_);
  }
  old.reset();
  response_headers_.clear();
  pending_.clear();
  body_started_ = false;

  auto transfer = std::make_unique<zelvo::CurlTransfer>();
  if (!transfer->Start(easy_, stall_limit_ms_)) return false;
  std::lock_guard<std::mutex> guard(lock_);
  transfer_ = std::move(transfer);
  if (cancel_while_busy_) transfer_->Stop();
  return true;
}

bool HttpRequest::SendRequest() {
  if (!easy_) return false;
  BusyScope busy(this);
  if (verb_ != "HEAD" && (verb_ == "POST" || !body_.empty())) {
    bool configured = curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                                       static_cast<curl_off_t>(body_.size())) == CURLE_OK &&
                      curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, body_.data()) == CURLE_OK;
    if (configured && verb_ != "POST") {
      configured = curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, verb_.c_str()) == CURLE_OK;
    }
    if (!configured) return false;
  }

  auto headers_arrived = [this] { return body_started_; };
  if (!StartTransfer()) return false;
  transfer_->RunUntil(headers_arrived);
  if (!transfer_->running() && transfer_->result() == CURLE_PEER_FAILED_VERIFICATION && secure_) {
    // The old client's one retry that accepts an unknown certificate
    // authority.
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 0L);
    if (!StartTransfer()) return false;
    transfer_->RunUntil(headers_arrived);
  }
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) return false;
  Notify(kHttpEventRequestSent, nullptr);
  return true;
}

size_t HttpRequest::ReadBody(char* buffer, size_t size) {
  if (pending_.size() < size && transfer_ && transfer_->running()) {
    transfer_->RunUntil([this, size] { return pending_.size() >= size; });
  }
  const size_t count = std::min(size, pending_.size());
  std::memcpy(buffer, pending_.data(), count);
  pending_.erase(0, count);
  return count;
}

bool HttpRequest::BodyEndedCleanly() const {
  return transfer_ && !transfer_->running() && transfer_->result() == CURLE_OK && pending_.empty();
}

size_t HttpRequest::OnHeader(char* data, size_t size, size_t count, void* self) {
  HttpRequest* request = static_cast<HttpRequest*>(self);
  const size_t total = size * count;
  std::string line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  // Each response (a redirect, a "100 Continue") starts over.
  if (line.compare(0, 5, "HTTP/") == 0) request->response_headers_.clear();
  if (!line.empty()) request->response_headers_.push_back(std::move(line));
  return total;
}

size_t HttpRequest::OnBody(char* data, size_t size, size_t count, void* self) {
  HttpRequest* request = static_cast<HttpRequest*>(self);
  const size_t total = size * count;
  request->pending_.append(data, total);
  request->body_started_ = true;
  return total;
}

std::shared_ptr<HttpResponse> HttpRequest::ExecuteToStream(std::ostream* body,
                                                           std::ostream* cookies,
                                                           int receive_timeout_ms,
                                                           RequestForm form) {
  if (!body || body->fail()) return nullptr;
  BusyScope busy(this);
  {
    std::lock_guard<std::mutex> guard(lock_);
    cancelled_ = false;
  }
  const bool opened = form == RequestForm::kGet
                          ? OpenGet(nullptr, nullptr, nullptr, receive_timeout_ms)
                          : OpenPost(nullptr, nullptr, nullptr, receive_timeout_ms);
  if (!opened || !SendRequest()) return nullptr;

  auto response = std::make_shared<HttpResponse>();
  long status = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  response->status_code = static_cast<int>(status);
  char* content_type = nullptr;
  if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type) {
    response->content_type = content_type;
  }
  curl_off_t length = -1;
  curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  response->content_length = length > 0 ? static_cast<uint64_t>(length) : 0;
  curl_off_t modified = -1;
  curl_easy_getinfo(easy_, CURLINFO_FILETIME_T, &modified);
  response->last_modified = modified >= 0 ? static_cast<int64_t>(modified) : -1;
  response->stream = body;
  response->request = this;

  const char kSetCookie[] = "Set-Cookie:";
  const size_t kSetCookieLength = sizeof kSetCookie - 1;
  for (const std::string& line : response_headers_) {
    const size_t at = FindNoCase(line, kSetCookie);
    if (at == std::string::npos) continue;
    if (form == RequestForm::kGet && at == 0 && response->set_cookie.empty()) {
      const size_t value = line.find_first_not_of(" \t", kSetCookieLength);
      if (value != std::string::npos) response->set_cookie = line.substr(value);
    }
    if (cookies) *cookies << line.substr(at + kSetCookieLength) << ';';
  }
  if (cookies) cookies->flush();

  bool ended = true;
  if (form != RequestForm::kGet || !IsHttpErrorStatus(response->status_code)) {
    const uint64_t announced = response->content_length;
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
  if (!OpenGet(nullptr, nullptr, nullptr, receive_timeout_ms)) return -1;
  if (!SendRequest()) return -2;
  char* type = nullptr;
  if (content_type && curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    *content_type = type;
  }
  return 0;
}

void HttpRequest::SetVerb(const std::string& verb) {
  verb_ = verb;
  for (char& c : verb_) c = zelvo::ascii::ToUpper(c);
}

void HttpRequest::SetHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return;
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
  if (!target.IsValid()) return nullptr;
  return std::make_shared<HttpRequest>(target, proxy);
}

}  // namespace net
