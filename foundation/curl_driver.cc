#include "foundation/curl_driver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Without a stall limit the driver still wakes this often; libcurl's own
// timers (connection limit, whole time-out, resolver) shorten each wait as
// they need.
constexpr long kIdleWaitMs = 1000;

curl_off_t InfoOffset(CURL* easy, CURLINFO what) {
  curl_off_t value = 0;
  if (!easy || curl_easy_getinfo(easy, what, &value) != CURLE_OK) return 0;
  return value;
}

bool IsReadableFile(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), R_OK) == 0;
}

uint64_t Unsigned(curl_off_t value) { return value > 0 ? static_cast<uint64_t>(value) : 0; }

template <typename Value>
bool Set(CURL* easy, CURLoption option, Value value) {
  return curl_easy_setopt(easy, option, value) == CURLE_OK;
}

}  // namespace

std::string CurlHeaderLine(const std::string& name, const std::string& value,
                           const std::string& separator) {
  return value.empty() ? name + ";" : name + separator + value;
}

CurlDriver::CurlDriver() : multi_(curl_multi_init()) {}

CurlDriver::~CurlDriver() {
  Close();
  if (multi_) curl_multi_cleanup(multi_);
}

void CurlDriver::Close() {
  if (running_) curl_multi_remove_handle(multi_, easy_);
  running_ = false;
  if (easy_) curl_easy_cleanup(easy_);
  easy_ = nullptr;
  // The handle is gone before what it pointed at.
  curl_mime_free(mime_);
  mime_ = nullptr;
  curl_slist_free_all(header_list_);
  header_list_ = nullptr;
  body_.clear();
  request_ = CurlRequest();
  unsent_error_ = CURLE_OK;
}

bool CurlDriver::Open(CurlRequest request) {
  Close();
  request_ = std::move(request);
  result_ = CURLE_OK;
  easy_ = curl_easy_init();
  if (!easy_ || !Configure()) {
    Close();
    return false;
  }
  return true;
}

bool CurlDriver::Configure() {
  CURL* easy = easy_;
  const CurlRequest& r = request_;
  for (const std::string& line : r.header_lines) {
    curl_slist* grown = curl_slist_append(header_list_, line.c_str());
    if (!grown) return false;
    header_list_ = grown;
  }
  bool ok = Set(easy, CURLOPT_URL, r.url.c_str()) && Set(easy, CURLOPT_NOSIGNAL, 1L) &&
            Set(easy, CURLOPT_PATH_AS_IS, 1L) && Set(easy, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L) &&
            Set(easy, CURLOPT_PROTOCOLS_STR, "http,https") &&
            Set(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") &&
            Set(easy, CURLOPT_FOLLOWLOCATION, r.follow_redirects ? 1L : 0L) &&
            Set(easy, CURLOPT_MAXREDIRS, r.max_redirects) && Set(easy, CURLOPT_FILETIME, 1L) &&
            Set(easy, CURLOPT_HTTPHEADER, header_list_) &&
            Set(easy, CURLOPT_HEADERFUNCTION, &CurlDriver::OnHeader) &&
            Set(easy, CURLOPT_HEADERDATA, this) &&
            Set(easy, CURLOPT_WRITEFUNCTION, &CurlDriver::OnBody) &&
            Set(easy, CURLOPT_WRITEDATA, this);
  if (ok && r.http_1_0) {
    ok = Set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  }
  if (ok && !r.user_agent.empty()) ok = Set(easy, CURLOPT_USERAGENT, r.user_agent.c_str());
  if (ok && !r.referrer.empty()) ok = Set(easy, CURLOPT_REFERER, r.referrer.c_str());
  if (ok && !r.proxy.empty()) ok = Set(easy, CURLOPT_PROXY, r.proxy.c_str());
  if (ok && !r.verify_peer) ok = Set(easy, CURLOPT_SSL_VERIFYPEER, 0L);
  if (ok && !r.verify_host) ok = Set(easy, CURLOPT_SSL_VERIFYHOST, 0L);
  if (ok && r.connect_timeout_ms > 0) {
    ok = Set(easy, CURLOPT_CONNECTTIMEOUT_MS, r.connect_timeout_ms);
  }
  if (ok && r.timeout_ms > 0) ok = Set(easy, CURLOPT_TIMEOUT_MS, r.timeout_ms);
  if (ok && r.on_progress) {
    ok = Set(easy, CURLOPT_NOPROGRESS, 0L) &&
         Set(easy, CURLOPT_XFERINFOFUNCTION, &CurlDriver::OnProgress) &&
         Set(easy, CURLOPT_XFERINFODATA, this);
  }
  if (!ok) return false;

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
        const CURLcode code = curl_mime_filedata(part, field.file_path.c_str());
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
  if (r.body || r.verb == "POST") {
    // Never libcurl's default of reading a POST body from standard input.
    static const char kEmpty[] = "";
    const char* data = r.body ? r.body->data() : kEmpty;
    const curl_off_t size = r.body ? static_cast<curl_off_t>(r.body->size()) : 0;
    return Set(easy, CURLOPT_POSTFIELDSIZE_LARGE, size) && Set(easy, CURLOPT_POSTFIELDS, data) &&
           (r.verb == "POST" || Set(easy, CURLOPT_CUSTOMREQUEST, r.verb.c_str()));
  }
  if (r.verb == "GET") return Set(easy, CURLOPT_HTTPGET, 1L);
  return Set(easy, CURLOPT_CUSTOMREQUEST, r.verb.c_str());
}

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
  stop_.store(false);
  if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) {
    result_ = CURLE_FAILED_INIT;
    return false;
  }
  running_ = true;
  result_ = CURLE_OK;
  return true;
}

CURLcode CurlDriver::Perform() {
  if (Start()) RunUntil(nullptr);
  return result_;
}

bool CurlDriver::RunUntil(const std::function<bool()>& ready) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_change = Clock::now();
  long long last_activity = running_ ? Activity() : 0;
  const long stall_limit_ms = std::max(0L, request_.stall_timeout_ms);
  while (running_) {
    if (ready && ready()) return true;
    if (stop_.load()) {
      Finish(CURLE_ABORTED_BY_CALLBACK);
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
    long wait_ms = kIdleWaitMs;
    if (stall_limit_ms > 0) {
      const long idle_ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(now - last_change).count());
      if (idle_ms >= stall_limit_ms) {
        Finish(CURLE_OPERATION_TIMEDOUT);
        break;
      }
      wait_ms = std::min(wait_ms, stall_limit_ms - idle_ms);
    }
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait_ms), nullptr);
  }
  return false;
}

void CurlDriver::Stop() {
  stop_.store(true);
  if (multi_) curl_multi_wakeup(multi_);
}

void CurlDriver::Finish(CURLcode result) {
  curl_multi_remove_handle(multi_, easy_);
  running_ = false;
  result_ = result;
}

long long CurlDriver::Activity() const {
  long header_bytes = 0;
  curl_easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &header_bytes);
  return static_cast<long long>(InfoOffset(easy_, CURLINFO_SIZE_DOWNLOAD_T)) +
         static_cast<long long>(InfoOffset(easy_, CURLINFO_SIZE_UPLOAD_T)) + header_bytes;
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

size_t CurlDriver::OnHeader(char* data, size_t size, size_t count, void* self) {
  CurlDriver* driver = static_cast<CurlDriver*>(self);
  const size_t total = size * count;
  if (driver->request_.on_header && !driver->request_.on_header(data, total)) return 0;
  return total;
}

size_t CurlDriver::OnBody(char* data, size_t size, size_t count, void* self) {
  CurlDriver* driver = static_cast<CurlDriver*>(self);
  const size_t total = size * count;
  if (!driver->request_.on_body) {
    driver->body_.append(data, total);
    return total;
  }
  return driver->request_.on_body(data, total) ? total : 0;
}

int CurlDriver::OnProgress(void* self, curl_off_t download_total, curl_off_t downloaded,
                           curl_off_t upload_total, curl_off_t uploaded) {
  CurlDriver* driver = static_cast<CurlDriver*>(self);
  return driver->request_.on_progress(Unsigned(download_total), Unsigned(downloaded),
                                      Unsigned(upload_total), Unsigned(uploaded))
             ? 0
             : 1;
}
