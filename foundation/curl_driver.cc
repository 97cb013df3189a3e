/*
 * Drives one libcurl easy handle through a private multi handle on the caller's thread. Open
 * builds the handle from a CurlRequest through Configure, Start adds it to the multi handle and
 * registers the driver for StopAll, and RunUntil turns curl_multi_perform until a done message,
 * Stop, or a stall or trickle judged from Activity's byte count makes Finish record the result.
 * The static call-backs get `this` as their user pointer and feed header and body bytes to the
 * request's call-backs or the kept body. Pause requests from other threads meet under pause_lock_,
 * where a ticket counter, handle_thread_ and the driving_/holding_ flags decide which single
 * thread may call curl_easy_pause. RunningCurlDriver publishes the driver in use so other threads
 * can pause it, and its Scope waits for callers still inside.
 */
#include "foundation/curl_driver.h"

#include <linux/sockios.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace {

// Without a stall limit the driver still wakes this often; libcurl's own
// timers (connection limit, whole time-out, resolver) shorten each wait as
// they need.
constexpr long kIdleWaitMs = 1000;

// Answers 0 when there is no handle or libcurl cannot give the value, so Activity can add the
// pieces without checking each one.
curl_off_t InfoOffset(CURL* easy, CURLINFO what) {
  curl_off_t value = 0;
  if (!easy || curl_easy_getinfo(easy, what, &value) != CURLE_OK) return 0;
  return value;
}

// True only for a regular file this process may read, so a directory or a forbidden file becomes
// CURLE_READ_ERROR in Configure.
bool IsReadableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), R_OK) == 0;
}

// The transfers running in the process, for StopAll.
std::mutex g_running_lock;
// Guarded by g_running_lock, like g_all_stopped: Start inserts the driver, and Finish and Close
// erase it under the same lock.
std::set<CurlDriver*>* g_running = new std::set<CurlDriver*>();
// Set by StopAll and not cleared by any code here, so every later Start fails with
// CURLE_ABORTED_BY_CALLBACK.
bool g_all_stopped = false;

// The tests' authority; empty: the system's store.
std::mutex g_test_authority_lock;
// Written by TrustOnlyForTests and copied into each handle by Configure, both under
// g_test_authority_lock.
std::string* g_test_authority = new std::string();

// Clamps a negative libcurl count to 0 before it reaches the unsigned progress call-back.
uint64_t Unsigned(curl_off_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

// Turns curl_easy_setopt's code into a bool so options chain with && and the first refusal skips
// the rest.
template <typename Value>
bool Set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

}  // namespace

// Compares only the eight scheme characters, ignoring case; a URL shorter than the scheme differs
// at its terminating NUL and counts as not https.
bool IsHttpsUrl(const std::string& url) {
  static const char kScheme[] = "https://";
  return strncasecmp(url.c_str(), kScheme, sizeof(kScheme) - 1) == 0;
}

// Example: ("X-Id", "") gives "X-Id;", sent as an empty header, while ("X-Id", "7") gives "X-Id:
// 7".
std::string CurlHeaderLine(const std::string& name, const std::string& value,
                           const std::string& separator) {
  return value.empty() ? name + ";" : name + separator + value;
}

// curl_multi_init may give null; Start then fails with CURLE_OUT_OF_MEMORY, and the destructor
// skips the cleanup.
CurlDriver::CurlDriver() : multi_(curl_multi_init()) {}

CurlDriver::~CurlDriver() {
  Close();
  if (multi_) curl_multi_cleanup(multi_);
}

// Also runs on a driver that is already closed (from Open and the destructor), so each step checks
// or resets its own member.
void CurlDriver::Close() {
  // A caller holding an undriven transfer is let finish before the handle
  // goes.
  SetPausable(false);
  // The easy handle has to leave the multi handle before curl_easy_cleanup below.
  if (running_) curl_multi_remove_handle(multi_, easy_);
  running_ = false;
  {
    std::lock_guard<std::mutex> hold(g_running_lock);
    g_running->erase(this);
  }
  if (easy_) curl_easy_cleanup(easy_);
  easy_ = nullptr;
  // The handle is gone before what it pointed at.
  curl_mime_free(mime_);
  mime_ = nullptr;
  curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  body_.clear();
  // Replacing the request drops its call-backs together with whatever they capture.
  request_ = CurlRequest();
  unsent_error_ = CURLE_OK;
}

// The request is moved into request_ and kept there for the transfer, because CURLOPT_POSTFIELDS
// points into its body instead of copying it.
bool CurlDriver::Open(CurlRequest request) {
  Close();
  request_ = std::move(request);
  result_ = CURLE_OK;
  easy_ = curl_easy_init();
  // The second Close frees whatever Configure built before a refusal, such as a partly grown
  // header list or form.
  if (!easy_ || !Configure()) {
    Close();
    return false;
  }
  return true;
}

// The header list is built first because CURLOPT_HTTPHEADER takes its pointer; then come the fixed
// options, the optional ones, and last exactly one method branch (HEAD, form, body or POST, GET,
// or another verb), each returning its own result.
bool CurlDriver::Configure() {
  CURL* easy = easy_;
  const CurlRequest& r = request_;
  for (const std::string& line : r.header_lines) {
    // curl_slist_append gives null on failure and leaves the old list whole, so header_list_ is
    // replaced only on success and Close can still free it.
    curl_slist* grown = curl_slist_append(header_list_, line.c_str());
    if (!grown) return false;
    header_list_ = grown;
  }
  const bool secure = IsHttpsUrl(r.url);
  bool ok =
      Set(easy, CURLOPT_URL, r.url.c_str()) && Set(easy, CURLOPT_NOSIGNAL, 1L) &&
      Set(easy, CURLOPT_PATH_AS_IS, 1L) && Set(easy, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L) &&
      Set(easy, CURLOPT_PROTOCOLS_STR, "http,https") &&
      Set(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https") &&
      // libcurl's defaults, set all the same: no request goes without them.
      Set(easy, CURLOPT_SSL_VERIFYPEER, 1L) && Set(easy, CURLOPT_SSL_VERIFYHOST, 2L) &&
      Set(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) && Set(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) &&
      Set(easy, CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L) &&
      Set(easy, CURLOPT_MAXREDIRS, r.max_redirects) && Set(easy, CURLOPT_FILETIME, 1L) &&
      Set(easy, CURLOPT_HTTPHEADER, header_list_) &&
      Set(easy, CURLOPT_HEADERFUNCTION, &CurlDriver::OnHeader) &&
      Set(easy, CURLOPT_HEADERDATA, this) &&
      Set(easy, CURLOPT_WRITEFUNCTION, &CurlDriver::OnBody) && Set(easy, CURLOPT_WRITEDATA, this) &&
      Set(easy, CURLOPT_SOCKOPTFUNCTION, &CurlDriver::OnSocketOpened) &&
      Set(easy, CURLOPT_SOCKOPTDATA, this) &&
      Set(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlDriver::OnSocketClosing) &&
      Set(easy, CURLOPT_CLOSESOCKETDATA, this);
  if (ok && r.http_1_0) {
    ok = Set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  }
  if (ok && !r.user_agent.empty()) ok = Set(easy, CURLOPT_USERAGENT, r.user_agent.c_str());
  if (ok && !r.referrer.empty()) ok = Set(easy, CURLOPT_REFERER, r.referrer.c_str());
  if (ok && !r.proxy.empty()) ok = Set(easy, CURLOPT_PROXY, r.proxy.c_str());
  if (ok) {
    std::lock_guard<std::mutex> hold(g_test_authority_lock);
    if (!g_test_authority->empty()) {
      // libcurl copies the blob.
      curl_blob authority{g_test_authority->data(), g_test_authority->size(), CURL_BLOB_COPY};
      // Clearing CAPATH keeps a certificate directory from being trusted alongside the blob's
      // authorities.
      ok = Set(easy, CURLOPT_CAINFO_BLOB, &authority) && Set(easy, CURLOPT_CAPATH, nullptr);
    }
  }
  if (ok && r.connect_timeout_ms > 0) {
    ok = Set(easy, CURLOPT_CONNECTTIMEOUT_MS, r.connect_timeout_ms);
  }
  if (ok && r.timeout_ms > 0) ok = Set(easy, CURLOPT_TIMEOUT_MS, r.timeout_ms);
  if (ok && r.max_body_bytes > 0) {
    // Refuses an announced length at once; a body without one is counted.
    ok = Set(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.max_body_bytes));
  }
  // Without on_progress, CURLOPT_NOPROGRESS keeps libcurl's default and OnProgress is never
  // installed, since it calls on_progress unchecked.
  if (ok && r.on_progress) {
    ok = Set(easy, CURLOPT_NOPROGRESS, 0L) &&
         Set(easy, CURLOPT_XFERINFOFUNCTION, &CurlDriver::OnProgress) &&
         Set(easy, CURLOPT_XFERINFODATA, this);
  }
  if (!ok) return false;

  // HEAD returns before any body or form is attached, so either one given with HEAD is not sent.
  if (r.verb == "HEAD") return Set(easy, CURLOPT_NOBODY, 1L);
  if (!r.form.empty()) {
    mime_ = curl_mime_init(easy);
    if (!mime_) return false;
    for (const CurlFormPart& field : r.form) {
      curl_mimepart* part = curl_mime_addpart(mime_);
      if (!part || curl_mime_name(part, field.name.c_str()) != CURLE_OK) return false;
      if (!field.file_path.empty()) {
        // libcurl would send an unreadable file as an empty part and call
        // that success; it is a read error, found before anything is sent.
        if (!IsReadableFile(field.file_path)) unsent_error_ = CURLE_READ_ERROR;
        // The part is still attached when the file is unreadable; the recorded unsent_error_ is
        // what stops Start.
        const CURLcode code = curl_mime_filedata(part, field.file_path.c_str());
        // A CURLE_READ_ERROR here is let through because unsent_error_ already carries it to
        // Start.
        if (code != CURLE_OK && code != CURLE_READ_ERROR) return false;
      } else if (curl_mime_data(part, field.data.data(), field.data.size()) != CURLE_OK) {
        return false;
      }
      if (!field.file_name.empty() &&
          curl_mime_filename(part, field.file_name.c_str()) != CURLE_OK) {
        return false;
      }
      if (!field.content_type.empty() &&
          curl_mime_type(part, field.content_type.c_str()) != CURLE_OK) {
        return false;
      }
    }
    return Set(easy, CURLOPT_MIMEPOST, mime_);
  }
  // Any verb other than POST that has a body sends it as POST fields under a custom method, e.g.
  // "PUT" with its bytes; a POST without a body sends zero bytes.
  if (r.body || r.verb == "POST") {
    // Never libcurl's default of reading a POST body from standard input.
    static const char kEmpty[] = "";
    const char* data = r.body ? r.body->data() : kEmpty;
    const curl_off_t size = r.body ? static_cast<curl_off_t>(r.body->size()) : 0;
    // The size is given, so libcurl takes that many bytes instead of measuring up to a NUL, which
    // keeps NUL bytes in the body.
    return Set(easy, CURLOPT_POSTFIELDSIZE_LARGE, size) && Set(easy, CURLOPT_POSTFIELDS, data) &&
           (r.verb == "POST" || Set(easy, CURLOPT_CUSTOMREQUEST, r.verb.c_str()));
  }
  if (r.verb == "GET") return Set(easy, CURLOPT_HTTPGET, 1L);
  return Set(easy, CURLOPT_CUSTOMREQUEST, r.verb.c_str());
}

// Each failure leaves its reason in result_ and the driver out of g_running, so StopAll never
// reaches a driver that did not start.
bool CurlDriver::Start() {
  if (running_ || !easy_) {
    result_ = CURLE_BAD_FUNCTION_ARGUMENT;
    return false;
  }
  if (!multi_) {
    result_ = CURLE_OUT_OF_MEMORY;
    return false;
  }
  if (unsent_error_ != CURLE_OK) {
    result_ = unsent_error_;
    return false;
  }
  body_.clear();
  body_bytes_ = 0;
  body_too_large_ = false;
  // Clears a Stop() meant for an earlier transfer; one arriving after this point ends this
  // transfer.
  stop_.store(false);
  {
    std::lock_guard<std::mutex> hold(g_running_lock);
    // Checked under the lock StopAll takes, so a driver is either refused here or registered early
    // enough for StopAll to stop it.
    if (g_all_stopped) {
      result_ = CURLE_ABORTED_BY_CALLBACK;
      return false;
    }
    g_running->insert(this);
  }
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
    std::lock_guard<std::mutex> hold(g_running_lock);
    g_running->erase(this);
    result_ = CURLE_FAILED_INIT;
    return false;
  }
  running_ = true;
  result_ = CURLE_OK;
  // Pauses are accepted only from here on, once the handle is in the multi handle.
  SetPausable(true);
  return true;
}

// A failed Start returns its own code without driving anything.
CURLcode CurlDriver::Perform() {
  if (Start()) RunUntil(nullptr);
  return result_;
}

// Each turn checks ready and Stop, applies a pending pause, runs curl_multi_perform, reads the
// done message, then judges the stall and trickle limits and polls no longer than the nearest of
// their deadlines. ready is asked again after perform, so a condition the call-backs just met
// returns without a wait.
bool CurlDriver::RunUntil(const std::function<bool()>& ready) {
  using Clock = std::chrono::steady_clock;
  using Milliseconds = std::chrono::milliseconds;
  Clock::time_point last_change = Clock::now();
  long long last_activity = running_ ? Activity() : 0;
  const long stall_limit_ms = std::max(0L, request_.stall_timeout_ms);
  const long slow_window_ms =
      request_.low_speed_limit > 0 ? std::max(0L, request_.low_speed_time_ms) : 0;
  // At least one byte, however short the window.
  const long long slow_bytes =
      std::max(1LL, static_cast<long long>(request_.low_speed_limit) * slow_window_ms / 1000);
  // What had moved at a few moments of the last window: enough to tell how
  // much moved over the whole window without keeping every turn.
  struct Sample {
    Clock::time_point at;
    long long activity;
  };
  std::deque<Sample> samples = {{last_change, last_activity}};
  // Eight samples a window: a 3000 ms window takes a sample every 375 ms, and waits never exceed
  // that step.
  const Milliseconds sample_step(std::max(1L, slow_window_ms / 8));
  // The handle is this thread's until the call returns; a caller holding
  // the transfer meanwhile finishes first.
  struct Driving {
    CurlDriver* driver;
    // Waits for a thread holding the undriven transfer in SetPause to finish, then claims the
    // handle for this thread.
    explicit Driving(CurlDriver* self) : driver(self) {
      std::unique_lock<std::mutex> hold(driver->pause_lock_);
      driver->pause_changed_.wait(hold, [this] { return !driver->holding_; });
      driver->driving_ = true;
      driver->handle_thread_ = std::this_thread::get_id();
    }
    ~Driving() {
      {
        std::lock_guard<std::mutex> hold(driver->pause_lock_);
        driver->driving_ = false;
        driver->handle_thread_ = std::thread::id();
      }
      // Callers waiting for this thread to make their change make it
      // themselves now.
      driver->pause_changed_.notify_all();
    }
  } driving(this);
  while (running_) {
    // Returning true leaves the handle in the multi handle and running_ set, so the next RunUntil
    // carries on the same transfer.
    if (ready && ready()) return true;
    if (stop_.load()) {
      Finish(CURLE_ABORTED_BY_CALLBACK);
      break;
    }
    // Applied here, on the thread that owns the handle, so bytes libcurl releases when letting go
    // reach the call-backs on this thread.
    ApplyPause();
    CURLcode not_let_go = CURLE_OK;
    {
      std::lock_guard<std::mutex> hold(pause_lock_);
      not_let_go = pause_failed_;
    }
    if (not_let_go != CURLE_OK) {
      Finish(not_let_go);
      break;
    }
    int still_running = 0;
    const CURLMcode code = curl_multi_perform(multi_, &still_running);
    if (code != CURLM_OK) {
      Finish(code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT);
      break;
    }
    int queued = 0;
    bool done = false;
    // Every queued message is read; only the done message for this handle ends the transfer.
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        Finish(message->data.result);
        done = true;
      }
    }
    if (done) break;
    if (ready && ready()) return true;

    const Clock::time_point now = Clock::now();
    const long long activity = Activity();
    if (activity != last_activity) {
      last_activity = activity;
      last_change = now;
    }
    if (pause_held_ != 0) {
      // Held on purpose: no stall, no trickle.
      last_change = now;
      samples.assign(1, {now, activity});
    }
    long wait_ms = kIdleWaitMs;
    if (stall_limit_ms > 0) {
      const long idle_ms =
          static_cast<long>(std::chrono::duration_cast<Milliseconds>(now - last_change).count());
      if (idle_ms >= stall_limit_ms) {
        Finish(CURLE_OPERATION_TIMEDOUT);
        break;
      }
      // Example: a 5000 ms limit with 3200 ms idle waits at most 1800 ms before looking again.
      wait_ms = std::min(wait_ms, stall_limit_ms - idle_ms);
    }
    if (slow_window_ms > 0) {
      if (now - samples.back().at >= sample_step) samples.push_back({now, activity});
      const Clock::time_point window_start = now - Milliseconds(slow_window_ms);
      while (samples.size() > 1 && samples[1].at <= window_start) samples.pop_front();
      // Example: window 3000 ms, slow_bytes 300, now 3100 ms: the window starts at 100 ms, the
      // front sample is from 0 ms, and fewer than 300 bytes since then ends the transfer. Until
      // some sample is a whole window old, nothing is judged.
      if (samples.front().at <= window_start && activity - samples.front().activity < slow_bytes) {
        Finish(CURLE_OPERATION_TIMEDOUT);
        break;
      }
      wait_ms = std::min(wait_ms, static_cast<long>(sample_step.count()));
    }
    // Stop and SetPause cut this wait short through curl_multi_wakeup.
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait_ms), nullptr);
  }
  return false;
}

// Safe to call from any thread: stop_ is atomic, and the wakeup makes a pending poll return at
// once.
void CurlDriver::Stop() {
  stop_.store(true);
  if (multi_) curl_multi_wakeup(multi_);
}

// Drivers leave the set only under this lock, in Finish or Close, so none can be erased while the
// loop stops them.
void CurlDriver::StopAll() {
  std::lock_guard<std::mutex> hold(g_running_lock);
  g_all_stopped = true;
  for (CurlDriver* driver : *g_running) driver->Stop();
}

void CurlDriver::TrustOnlyForTests(const std::string& pem) {
  std::lock_guard<std::mutex> hold(g_test_authority_lock);
  *g_test_authority = pem;
}

// The handle leaves the multi handle first; SetPausable(false) then turns further pause requests
// away.
void CurlDriver::Finish(CURLcode result) {
  curl_multi_remove_handle(multi_, easy_);
  running_ = false;
  SetPausable(false);
  {
    std::lock_guard<std::mutex> hold(g_running_lock);
    g_running->erase(this);
  }
  // The body call-back's refusal of a body past its limit.
  result_ = body_too_large_ && result == CURLE_WRITE_ERROR ? CURLE_FILESIZE_EXCEEDED : result;
}

// RunUntil only compares successive values, so any change in download, sent or header bytes counts
// as movement.
long long CurlDriver::Activity() const {
  long header_bytes = 0;
  curl_easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &header_bytes);
  long long sent = static_cast<long long>(InfoOffset(easy_, CURLINFO_SIZE_UPLOAD_T));
  // Bytes handed to the socket are not yet bytes the peer took: a send
  // buffer can hold a whole upload while the link stands still. What still
  // waits there has not moved.
  int waiting = 0;
  // Example: 64 KiB handed to the socket with 60 KiB still queued counts as 4 KiB sent.
  if (socket_ != CURL_SOCKET_BAD && ioctl(socket_, SIOCOUTQ, &waiting) == 0 && waiting > 0) {
    sent = std::max(0LL, sent - waiting);
  }
  return static_cast<long long>(InfoOffset(easy_, CURLINFO_SIZE_DOWNLOAD_T)) + sent + header_bytes;
}

long CurlDriver::ResponseCode() const {
  long status = 0;
  if (easy_) curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string CurlDriver::ContentType() const {
  char* type = nullptr;
  if (!easy_ || curl_easy_getinfo(easy_, CURLINFO_CONTENT_TYPE, &type) != CURLE_OK || !type) {
    return std::string();
  }
  return type;
}

int64_t CurlDriver::ContentLength() const {
  curl_off_t length = -1;
  if (!easy_ || curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return -1;
  }
  return length >= 0 ? static_cast<int64_t>(length) : -1;
}

int64_t CurlDriver::FileTime() const {
  curl_off_t seconds = -1;
  if (!easy_ || curl_easy_getinfo(easy_, CURLINFO_FILETIME_T, &seconds) != CURLE_OK) return -1;
  return seconds >= 0 ? static_cast<int64_t>(seconds) : -1;
}

// Only the main connection's socket is kept, for Activity's send-queue check.
int CurlDriver::OnSocketOpened(void* self, curl_socket_t socket, curlsocktype purpose) {
  if (purpose == CURLSOCKTYPE_IPCXN) static_cast<CurlDriver*>(self)->socket_ = socket;
  return CURL_SOCKOPT_OK;
}

// This call-back replaces libcurl's own close, so it must close the socket; forgetting socket_
// first keeps Activity off a closed or reused descriptor.
int CurlDriver::OnSocketClosing(void* self, curl_socket_t socket) {
  CurlDriver* driver = static_cast<CurlDriver*>(self);
  if (driver->socket_ == socket) driver->socket_ = CURL_SOCKET_BAD;
  return close(socket);
}

size_t CurlDriver::OnHeader(char* data, size_t size, size_t count, void* self) {
  CurlDriver* driver = static_cast<CurlDriver*>(self);
  const size_t total = size * count;
  // Each response of a redirect chain starts with its status line and
  // brings a body of its own.
  if (total >= 5 && std::equal(data, data + 5, "HTTP/")) driver->body_bytes_ = 0;
  // Returning 0 makes libcurl end the transfer with CURLE_WRITE_ERROR.
  if (driver->request_.on_header && !driver->request_.on_header(data, total)) return 0;
  return total;
}

size_t CurlDriver::OnBody(char* data, size_t size, size_t count, void* self) {
  CurlDriver* driver = static_cast<CurlDriver*>(self);
  const size_t total = size * count;
  const uint64_t limit = driver->request_.max_body_bytes;
  // The comparison is done by subtraction so the sum cannot overflow; example: limit 100, 90
  // taken, 20 arriving: 90 > 80, so none of the 20 is taken.
  if (limit > 0 && (total > limit || driver->body_bytes_ > limit - total)) {
    driver->body_too_large_ = true;
    return 0;
  }
  driver->body_bytes_ += total;
  if (!driver->request_.on_body) {
    driver->body_.append(data, total);
    return total;
  }
  return driver->request_.on_body(data, total) ? total : 0;
}

int CurlDriver::OnProgress(void* self, curl_off_t download_total, curl_off_t downloaded,
                           curl_off_t upload_total, curl_off_t uploaded) {
  CurlDriver* driver = static_cast<CurlDriver*>(self);
  // 0 lets libcurl go on; 1 makes it end the transfer with CURLE_ABORTED_BY_CALLBACK.
  return driver->request_.on_progress(Unsigned(download_total), Unsigned(downloaded),
                                      Unsigned(upload_total), Unsigned(uploaded))
             ? 0
             : 1;
}

// Each call takes a ticket; a thread that owns the handle applies the change at once, another
// wakes and waits for the owner, leaves a letting go to the next turn, or claims the handle
// itself. The loop ends once the ticket is done, the transfer changes, or pauses are no longer
// accepted.
CURLcode CurlDriver::SetPause(int mask) {
  std::unique_lock<std::mutex> hold(pause_lock_);
  if (!pausable_) return CURLE_BAD_FUNCTION_ARGUMENT;
  pause_wanted_ = mask & CURLPAUSE_ALL;
  // Only the latest mask is kept: one apply covering tickets 1 and 2 marks both done, so an
  // earlier caller is answered with the newer mask's result.
  const uint64_t ticket = ++pause_asked_;
  if ((driving_ || holding_) && std::this_thread::get_id() == handle_thread_) {
    hold.unlock();
    return ApplyPause();
  }
  const uint64_t transfer = pause_transfer_;
  while (pausable_ && pause_transfer_ == transfer && pause_done_ < ticket) {
    if (driving_ || holding_) {
      // Out of its wait for the peer, the driving thread makes the change.
      if (driving_ && multi_) curl_multi_wakeup(multi_);
      pause_changed_.wait(hold);
      continue;
    }
    if ((pause_held_ & ~pause_wanted_) != 0) {
      // Letting go is the next turn's; see the header.
      return CURLE_OK;
    }
    holding_ = true;
    handle_thread_ = std::this_thread::get_id();
    // The lock is released because ApplyPause takes it itself; holding_ keeps RunUntil and
    // SetPausable(false) waiting meanwhile.
    hold.unlock();
    ApplyPause();
    hold.lock();
    holding_ = false;
    handle_thread_ = std::thread::id();
    pause_changed_.notify_all();
  }
  // Made, even when the transfer has ended since; or never made.
  return pause_transfer_ == transfer && pause_done_ >= ticket ? pause_result_
                                                              : CURLE_BAD_FUNCTION_ARGUMENT;
}

CURLcode CurlDriver::ApplyPause() {
  int wanted = 0;
  uint64_t asked = 0;
  {
    std::lock_guard<std::mutex> hold(pause_lock_);
    if (pause_failed_ != CURLE_OK) return pause_failed_;
    // Every ticket asked so far has been applied already.
    if (pause_done_ == pause_asked_) return CURLE_OK;
    wanted = pause_wanted_;
    asked = pause_asked_;
  }
  // Not under the lock: letting go may hand held bytes to the call-backs at
  // once, and they may ask for a pause again.
  CURLcode code = CURLE_OK;
  // Judged against what was held before the call: held CURLPAUSE_RECV with 0 wanted lets go.
  const bool lets_go = (pause_held_ & ~wanted) != 0;
  if (wanted != pause_held_) {
    code = curl_easy_pause(easy_, wanted);
    if (code == CURLE_OK) pause_held_ = wanted;
  }
  {
    std::lock_guard<std::mutex> hold(pause_lock_);
    // max keeps pause_done_ from going back when a newer apply has already answered later tickets.
    pause_done_ = std::max(pause_done_, asked);
    pause_result_ = code;
    // The driving thread ends the transfer with it at its next turn; a
    // refused hold (before the connection is made, libcurl takes none)
    // leaves the transfer going.
    if (code != CURLE_OK && lets_go) pause_failed_ = code;
  }
  pause_changed_.notify_all();
  return code;
}

void CurlDriver::SetPausable(bool pausable) {
  {
    std::unique_lock<std::mutex> hold(pause_lock_);
    if (pausable) {
      // A new transfer starts unheld; nothing asked of an earlier one is
      // owed to it.
      ++pause_transfer_;
      pause_wanted_ = 0;
      // Marks every earlier ticket done, so nothing asked before is applied to the new transfer,
      // and its waiting callers see pause_transfer_ change and get CURLE_BAD_FUNCTION_ARGUMENT.
      pause_done_ = pause_asked_;
      pause_held_ = 0;
      pause_failed_ = CURLE_OK;
    }
    pausable_ = pausable;
    // Waits for a caller inside ApplyPause to let go of the handle before Close or Finish remove
    // or free it.
    if (!pausable) pause_changed_.wait(hold, [this] { return !holding_; });
  }
  pause_changed_.notify_all();
}

RunningCurlDriver::Scope::Scope(RunningCurlDriver* slot, CurlDriver* driver) : slot_(slot) {
  std::lock_guard<std::mutex> hold(slot_->lock_);
  slot_->driver_ = driver;
}

RunningCurlDriver::Scope::~Scope() {
  std::unique_lock<std::mutex> hold(slot_->lock_);
  slot_->driver_ = nullptr;
  // New callers are refused once driver_ is null; the wait covers those already in SetPause, so
  // the driver can be closed or destroyed once the scope ends.
  slot_->idle_.wait(hold, [this] { return slot_->callers_ == 0; });
}

// lock_ is released during the driver's SetPause, which may wait on the driving thread whose
// call-backs may call here as well; callers_ keeps the Scope from ending meanwhile.
CURLcode RunningCurlDriver::SetPause(int mask) {
  CurlDriver* driver = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (driver_ == nullptr) return CURLE_BAD_FUNCTION_ARGUMENT;
    driver = driver_;
    ++callers_;
  }
  const CURLcode result = driver->SetPause(mask);
  {
    std::lock_guard<std::mutex> hold(lock_);
    --callers_;
  }
  idle_.notify_all();
  return result;
}
