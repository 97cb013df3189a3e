// A reusable HTTP request over libcurl: verb, body, headers, a target and an
// optional proxy; it opens, sends, and streams the response body into an
// output stream, telling an optional call-back what happens, and can be
// cancelled from another thread.
//
// Nothing in the client uses it yet; it is kept ready for the application's
// own HTTP work. libcurl must have been initialised for the process.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "app/net/url_parts.h"
#include "foundation/curl_driver.h"

namespace net {

class HttpRequest;
struct HttpResponse;

// Events passed to the call-back.
enum HttpEvent {
  kHttpEventResponseIncomplete = 0,  // without a response
  kHttpEventRequestOpened = 1,
  kHttpEventRequestSent = 2,
  kHttpEventDataReceived = 3,      // with the response
  kHttpEventResponseComplete = 4,  // with the response
  kHttpEventHandlesClosed = 5,
};

using HttpEventCallback =
    std::function<void(int event, HttpRequest* request, HttpResponse* response)>;

// What ExecuteToStream learnt of a response.
struct HttpResponse {
  int status_code = -1;
  std::string content_type;
  // The first Set-Cookie header's value (GET form only).
  std::string set_cookie;
  std::ostream* stream = nullptr;  // where the body went; not owned
  // From Content-Length, 0 when absent; once the response is complete it
  // holds the bytes received.
  uint64_t content_length = 0;
  uint64_t bytes_received = 0;
  // Last-Modified, in seconds since 1970 UTC; -1 when unknown.
  int64_t last_modified = -1;
  HttpRequest* request = nullptr;  // not owned
  // The body arrived to its end: no error, no cancel, nothing refused by the
  // stream.
  bool complete = false;

  // The whole body arrived and matched the announced length.
  bool IsComplete() const { return complete && bytes_received == content_length; }
};

// Which of the two open calls ExecuteToStream makes.
enum class RequestForm { kGet, kPost };

class HttpRequest {
 public:
  HttpRequest(const UrlParts& target, const UrlParts& proxy);
  virtual ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Releases the connection and everything of the open request, then sends
  // kHttpEventHandlesClosed.
  virtual void Close();
  // Prepare the request (closing what was open): the target must use the
  // HTTP service (an "HTTP" or "HTTPS" scheme) and no header may hold CR, LF
  // or NUL, nor a name ':'. Without a user agent, BuildUserAgent's is used.
  // The receive time-out bounds each wait for the server once the request
  // is sent (0: no bound). The two forms differ only in flags that have no
  // meaning here, and are both kept for their callers.
  virtual bool OpenGet(const std::string* referrer, const std::vector<std::string>* accept_types,
                       const std::string* user_agent, int receive_timeout_ms);
  virtual bool OpenPost(const std::string* referrer, const std::vector<std::string>* accept_types,
                        const std::string* user_agent, int receive_timeout_ms);
  // Sends the open request with the body and waits for the response's
  // headers. False when nothing is open or no response arrived, a server
  // over https whose certificate does not verify among them.
  virtual bool SendRequest();

  // May be called from any thread: sets the cancel flag and ends a running
  // transfer; an idle request is closed at once, a busy one by the thread
  // using it as soon as that thread notices.
  void Cancel();

  // Opens, sends, and writes the body to `body`, in blocks of up to 4096
  // bytes (fewer when the whole body is shorter). With `cookies`, the text
  // after each "Set-Cookie:" and a ';' is written there first. In the GET
  // form no body is read for an error status. Empty when `body` is missing
  // or failed, or the request could not be opened or sent; otherwise the
  // response, complete or not.
  std::shared_ptr<HttpResponse> ExecuteToStream(std::ostream* body, std::ostream* cookies,
                                                int receive_timeout_ms,
                                                RequestForm form = RequestForm::kGet);

  // Opens and sends with the current verb and fills `content_type` with the
  // response's Content-Type when it has one. 0, or -1 when opening failed,
  // -2 when sending failed.
  int QueryContentType(std::string* content_type, int receive_timeout_ms);

  // Stored in upper case.
  void SetVerb(const std::string& verb);
  // Adds or replaces a header; an empty name is ignored.
  void SetHeader(const std::string& name, const std::string& value);
  // The header's value, or an empty text.
  std::string GetHeader(const std::string& name) const;
  void SetBody(std::string body) { body_ = std::move(body); }
  void SetCallback(HttpEventCallback callback) { callback_ = std::move(callback); }

  // "name: value\r\n" per header, in name order.
  std::string BuildHeaderBlock() const;

  const std::string& verb() const { return verb_; }
  const std::string& body() const { return body_; }
  const UrlParts& target() const { return target_; }
  const UrlParts& proxy() const { return proxy_; }

 private:
  class BusyScope;

  bool Open(const std::string* referrer, const std::vector<std::string>* accept_types,
            const std::string* user_agent, int receive_timeout_ms);
  bool HeadersAreSafe() const;
  // Opens the prepared request again with the body and starts it.
  bool StartTransfer();
  // Copies up to `size` body bytes, waiting for them as needed; 0 at the end
  // of the body, after an error or once cancelled.
  size_t ReadBody(char* buffer, size_t size);
  bool BodyEndedCleanly() const;
  bool IsCancelled() const;
  void ReleaseHandles();
  void Notify(int event, HttpResponse* response);

  bool OnHeader(const char* data, size_t size);

  std::string verb_ = "GET";
  std::string body_;
  UrlParts target_;
  UrlParts proxy_;
  std::map<std::string, std::string> headers_;
  HttpEventCallback callback_;

  // What Open prepared; SendRequest adds the body.
  CurlRequest prepared_;
  // Header lines of the latest response (redirects replace them).
  std::vector<std::string> response_headers_;
  // Body bytes received and not yet read.
  std::string pending_;
  bool body_started_ = false;

  // Guards the flags Cancel touches from other threads; the driver's Stop
  // may be called from any thread.
  mutable std::mutex lock_;
  bool cancelled_ = false;
  bool cancel_while_busy_ = false;
  int busy_ = 0;
  CurlDriver driver_;
};

// A new request for a valid target (scheme and host present), else empty.
std::shared_ptr<HttpRequest> CreateHttpRequest(const UrlParts& target, const UrlParts& proxy);

}  // namespace net
