// The one libcurl driver under every HTTP client of the program: it sets up an
// easy handle from a request record, drives the transfer on the calling
// thread, hands the response's header lines and body bytes to call-backs (or
// keeps the body), reports progress, and says how the transfer ended.
//
// The HTTP clients need two things curl_easy_perform cannot give: a limit on
// each wait for the peer rather than on the whole transfer (a large download
// over a slow line may take as long as it likes, as long as bytes keep
// coming), and the freedom to stop part-way, for instance once the response
// headers are in, and carry on later. A private multi handle around the one
// easy handle gives both, and lets Stop() reach a transfer from any thread.
//
// libcurl must have been initialised for the process (curl_global_init)
// before the first request.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Bytes of a header line (with its line break) or of the body; false ends the
// transfer with CURLE_WRITE_ERROR.
using CurlDataCallback = std::function<bool(const char* data, size_t size)>;
// Bytes expected (0 while unknown) and moved so far, down and up; false ends
// the transfer with CURLE_ABORTED_BY_CALLBACK.
using CurlProgressCallback = std::function<bool(uint64_t download_total, uint64_t downloaded,
                                                uint64_t upload_total, uint64_t uploaded)>;

// One part of a multipart/form-data body.
struct CurlFormPart {
  std::string name;
  // The part's bytes, sent with their size, unless `file_path` is given.
  std::string data;
  // The file whose bytes are the part, read while sending; a file that
  // cannot be read ends the request with CURLE_READ_ERROR before it is sent.
  std::string file_path;
  // The part's file name; a file part without one carries the file's base name.
  std::string file_name;
  // Empty: libcurl's choice (none for data, by extension for a file).
  std::string content_type;
};

// What to ask and how. The URL goes out exactly as written ("%2F" stays, dot
// segments stay, the fragment never leaves), never with credentials taken
// from it, over http or https only (a redirect too), and without signals.
// Every https peer must show a certificate the system's store vouches for,
// issued for the host asked: nothing here turns that off. A transfer that
// starts over https follows redirects over https only, so that what was
// asked for securely never arrives in the clear.
struct CurlRequest {
  std::string url;
  // "GET", "HEAD" (no body is read), "POST", or any other verb sent as written.
  std::string verb = "GET";
  // Sent with its size, NUL bytes included. Any verb but HEAD may carry one.
  std::optional<std::string> body;
  // When not empty, the request is a multipart/form-data POST of these parts
  // in this order, and `body` is not sent.
  std::vector<CurlFormPart> form;
  // Lines exactly as libcurl takes them: "Name: value" is sent, "Name;" sends
  // an empty value, "Name:" keeps libcurl from sending a header of its own.
  std::vector<std::string> header_lines;
  std::string user_agent;  // empty: none
  std::string referrer;    // empty: none
  std::string proxy;       // empty: libcurl's default
  bool http_1_0 = false;

  bool follow_redirects = true;
  long max_redirects = 10;

  // Time-outs in milliseconds, 0 for none: for the connection; for the
  // longest time without a byte moving in either direction; for the whole
  // transfer.
  long connect_timeout_ms = 0;
  long stall_timeout_ms = 0;
  long timeout_ms = 0;
  // A peer that keeps a transfer alive with a trickle: moving (both
  // directions, headers included) fewer than `low_speed_limit` bytes a
  // second on average over any `low_speed_time_ms` ends it as timed out.
  // 0 for no check.
  long low_speed_limit = 0;
  long low_speed_time_ms = 0;
  // The most body bytes one response may carry, 0 for no limit: a larger
  // one (announced or found on the way) ends the transfer with
  // CURLE_FILESIZE_EXCEEDED before more of it is taken.
  uint64_t max_body_bytes = 0;

  // Header lines of every response, redirects included (each starts with its
  // status line). Without `on_body` the body is kept in the driver.
  CurlDataCallback on_header;
  CurlDataCallback on_body;
  CurlProgressCallback on_progress;
};

// Whether `url` is one the driver reaches over https alone: its scheme is
// https (in any letter case, as libcurl reads it). Secrets are sent only to
// such an address.
bool IsHttpsUrl(const std::string& url);

// "name" + separator + "value", or "name;" for an empty value, since libcurl
// reads "name:" as "drop that header".
std::string CurlHeaderLine(const std::string& name, const std::string& value,
                           const std::string& separator = ": ");

class CurlDriver {
 public:
  CurlDriver();
  ~CurlDriver();
  CurlDriver(const CurlDriver&) = delete;
  CurlDriver& operator=(const CurlDriver&) = delete;

  // Sets up a new easy handle for `request`, dropping the one before. False,
  // with nothing open, when libcurl refuses an option or a form part.
  bool Open(CurlRequest request);
  // Ends any transfer and lets the handle go.
  void Close();
  bool is_open() const { return easy_ != nullptr; }

  // Begins (or begins again) the transfer of the open request. False when
  // nothing is open or libcurl cannot start; result() then says why.
  bool Start();
  // Drives the transfer until `ready` (when given) holds or the transfer
  // ends. True when it stopped for `ready`; false once the transfer is over.
  // The stall clock restarts on each call, so time the caller spends between
  // calls never counts as a stall.
  bool RunUntil(const std::function<bool()>& ready);
  // Start and drive to the end: result().
  CURLcode Perform();

  // May be called from any thread while the driver lives: the running
  // transfer ends as soon as the thread driving it notices, with
  // CURLE_ABORTED_BY_CALLBACK. Start clears it.
  void Stop();
  // Stop() for every transfer of the process, and the same end for every
  // one started later: for a program on its way out, whose threads must not
  // keep it waiting on a server.
  static void StopAll();

  // Holds the directions of the running transfer that `mask` names
  // (CURLPAUSE_RECV, CURLPAUSE_SEND, CURLPAUSE_ALL) and lets the others go,
  // as curl_easy_pause does: CURLPAUSE_CONT lets the transfer carry on. A
  // held transfer keeps its connection and moves nothing that way; the stall
  // and trickle limits wait with it, the whole time-out does not. May be
  // called from any thread, a call-back's included, and never waits for the
  // transfer's next turn: libcurl lets only one thread at a time use the
  // handle, so a thread driving it (RunUntil) is woken to make the change at
  // once, and a transfer no thread drives is held by the caller itself.
  // Letting go of a transfer no thread drives is made at its next turn
  // instead, since libcurl hands the bytes it held to the call-backs as it
  // lets go, and they run on the driving thread; nothing moves before then
  // anyway. The result is curl_easy_pause's (CURLE_OK for a letting go left
  // to the next turn), or CURLE_BAD_FUNCTION_ARGUMENT when no transfer runs,
  // or it ends first. libcurl holds nothing before the transfer's connection
  // is made: a hold asked before then is refused, and the transfer goes on.
  // A letting go libcurl refuses ends the transfer with its code, since a
  // transfer that cannot be let go would hang.
  CURLcode SetPause(int mask);

  // For tests alone, which stand in for the services on 127.0.0.1 with
  // certificates of their own authority: certificates are checked against
  // the authority certificates in `pem` (PEM text) instead of the system's
  // store, by every request opened later; empty goes back to the store. No
  // part of the program calls it, and nothing a page or a server sends
  // reaches it.
  static void TrustOnlyForTests(const std::string& pem);

  bool running() const { return running_; }
  // CURLE_OK for a finished transfer; CURLE_OPERATION_TIMEDOUT after a
  // stall, a trickle or the whole time-out, CURLE_FILESIZE_EXCEEDED for a
  // body past its limit, CURLE_ABORTED_BY_CALLBACK after Stop() or a
  // progress call-back's refusal, or libcurl's own code.
  CURLcode result() const { return result_; }

  // Of the latest response: its status (0 before one arrived), its
  // Content-Type (empty without one), its Content-Length (-1 without one),
  // its Last-Modified in seconds since 1970 UTC (-1 without one).
  long ResponseCode() const;
  std::string ContentType() const;
  int64_t ContentLength() const;
  int64_t FileTime() const;

  // The body kept when the request has no `on_body`.
  const std::string& body() const { return body_; }
  std::string TakeBody() { return std::move(body_); }

 private:
  bool Configure();
  void Finish(CURLcode result);
  // Bytes moved so far in both directions, headers included.
  long long Activity() const;

  // The transfer's connection, for the bytes still waiting in its send
  // buffer.
  static int OnSocketOpened(void* self, curl_socket_t socket, curlsocktype purpose);
  static int OnSocketClosing(void* self, curl_socket_t socket);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self, curl_off_t download_total, curl_off_t downloaded,
                        curl_off_t upload_total, curl_off_t uploaded);
  // On the thread that has the handle: makes the asked pause libcurl's, and
  // wakes the callers waiting for it. A refused letting go ends the
  // transfer at the driving thread's next turn.
  CURLcode ApplyPause();
  // The transfer is there to be paused (true) or over (false); over waits
  // for a caller still holding it.
  void SetPausable(bool pausable);

  CurlRequest request_;
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  curl_slist* header_list_ = nullptr;
  curl_mime* mime_ = nullptr;
  std::string body_;
  // Found while setting up: Start fails with it and nothing is sent.
  CURLcode unsent_error_ = CURLE_OK;
  bool running_ = false;
  CURLcode result_ = CURLE_OK;
  // Body bytes of the current response, and whether it went past its limit.
  uint64_t body_bytes_ = 0;
  bool body_too_large_ = false;
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  std::atomic<bool> stop_{false};

  // Pause requests, from any thread.
  std::mutex pause_lock_;
  std::condition_variable pause_changed_;
  bool pausable_ = false;
  // Counts the transfers begun, so that a caller waiting on one is not
  // answered by the next.
  uint64_t pause_transfer_ = 0;
  // The thread that has the handle: one in RunUntil (`driving_`), or one
  // holding an undriven transfer (`holding_`). Another waits for it.
  std::thread::id handle_thread_;
  bool driving_ = false;
  bool holding_ = false;
  int pause_wanted_ = 0;
  uint64_t pause_asked_ = 0;
  uint64_t pause_done_ = 0;
  CURLcode pause_result_ = CURLE_OK;
  // libcurl's refusal to let the transfer go, which ends it.
  CURLcode pause_failed_ = CURLE_OK;
  // What libcurl holds: for the thread that has the handle.
  int pause_held_ = 0;
};

// The driver a client's transfer runs on, within reach of other threads
// (to hold it or let it go) for as long as it runs.
class RunningCurlDriver {
 public:
  // `driver` is the running one from here to the end of the scope, which
  // waits for callers still at it.
  class Scope {
   public:
    Scope(RunningCurlDriver* slot, CurlDriver* driver);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    RunningCurlDriver* slot_;
  };

  // CurlDriver::SetPause on the running driver; CURLE_BAD_FUNCTION_ARGUMENT
  // when none runs.
  CURLcode SetPause(int mask);

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  CurlDriver* driver_ = nullptr;
  // Callers inside the driver; not under the lock, since a caller may wait
  // there on the driving thread, whose call-backs may call in too.
  int callers_ = 0;
};
