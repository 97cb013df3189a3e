/*
 * Runs one libcurl easy handle through a private multi handle on the caller's thread. Start
 * attaches the handle, and RunUntil then loops: it performs, drains completion messages, checks
 * the stall clock and polls, until the caller's predicate holds or the transfer ends. Finish is
 * the one place that detaches the handle and records the result. Activity sums the byte counters,
 * so any movement resets the stall clock. Stop may come from another thread: it sets an atomic
 * flag and wakes the poll.
 */
#include "foundation/zelvo/wininet_transfer.h"

#include <algorithm>
#include <chrono>

namespace zelvo {

bool SetRequestUrl(CURL* easy, const std::string& url) {
  constexpr long kMaxRedirects = 10;
  // The options are chained with &&, so the first one libcurl refuses stops the chain; the options
  // set before it stay set.
  return curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
}
namespace {

// Without a stall limit the driver still wakes this often; libcurl's own
// timers (connection limit, resolver) shorten each wait as they need.
constexpr long kIdleWaitMs = 1000;

curl_off_t InfoOffset(CURL* easy, CURLINFO what) {
  curl_off_t value = 0;
  // A counter libcurl cannot report counts as 0.
  if (curl_easy_getinfo(easy, what, &value) != CURLE_OK) return 0;
  return value;
}

}  // namespace

// curl_multi_init may return null; Start then fails with CURLE_OUT_OF_MEMORY.
CurlTransfer::CurlTransfer() : multi_(curl_multi_init()) {}

CurlTransfer::~CurlTransfer() {
  // While running_ is true, the easy handle is still attached; otherwise Finish has already
  // removed it.
  if (running_) curl_multi_remove_handle(multi_, easy_);
  if (multi_) curl_multi_cleanup(multi_);
}

bool CurlTransfer::Start(CURL* easy, long stall_limit_ms) {
  if (running_ || !easy) {
    result_ = CURLE_BAD_FUNCTION_ARGUMENT;
    return false;
  }
  if (!multi_) {
    result_ = CURLE_OUT_OF_MEMORY;
    return false;
  }
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    result_ = CURLE_FAILED_INIT;
    return false;
  }
  easy_ = easy;
  // A negative limit is treated as 0, meaning no stall limit.
  stall_limit_ms_ = std::max(0L, stall_limit_ms);
  running_ = true;
  result_ = CURLE_OK;
  return true;
}

CURLcode CurlTransfer::Run() {
  RunUntil(nullptr);
  return result_;
}

bool CurlTransfer::RunUntil(const std::function<bool()>& ready) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last_change = Clock::now();
  // The baseline is taken per call, so time spent between calls never counts as idle.
  long long last_activity = running_ ? Activity() : 0;
  while (running_) {
    if (ready && ready()) return true;
    if (stop_.load()) {
      Finish(CURLE_ABORTED_BY_CALLBACK);
      break;
    }
    int still_running = 0;
    CURLMcode code = curl_multi_perform(multi_, &still_running);
    if (code != CURLM_OK) {
      Finish(code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT);
      break;
    }
    int queued = 0;
    bool done = false;
    // Every queued message is drained. Only a DONE message for this handle ends the run.
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
        Finish(message->data.result);
        done = true;
      }
    }
    if (done) break;
    // Checking `ready` again here notices what this step delivered, such as headers, before
    // blocking.
    if (ready && ready()) return true;

    const Clock::time_point now = Clock::now();
    const long long activity = Activity();
    if (activity != last_activity) {
      last_activity = activity;
      last_change = now;
    }
    long wait_ms = kIdleWaitMs;
    if (stall_limit_ms_ > 0) {
      const long idle_ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(now - last_change).count());
      if (idle_ms >= stall_limit_ms_) {
        Finish(CURLE_OPERATION_TIMEDOUT);
        break;
      }
      // The wait is cut to what remains of the limit: with a 3000 ms limit and 2500 ms idle, it is
      // min(1000, 500) = 500 ms, so the next pass ends the transfer on time.
      wait_ms = std::min(wait_ms, stall_limit_ms_ - idle_ms);
    }
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait_ms), nullptr);
  }
  return false;
}

void CurlTransfer::Stop() {
  stop_.store(true);
  // The wakeup ends a blocked poll early, so the driving loop sees stop_ on its next pass.
  if (multi_) curl_multi_wakeup(multi_);
}

void CurlTransfer::Finish(CURLcode result) {
  curl_multi_remove_handle(multi_, easy_);
  running_ = false;
  result_ = result;
}

long long CurlTransfer::Activity() const {
  long header_bytes = 0;
  curl_easy_getinfo(easy_, CURLINFO_HEADER_SIZE, &header_bytes);
  return static_cast<long long>(InfoOffset(easy_, CURLINFO_SIZE_DOWNLOAD_T)) +
         static_cast<long long>(InfoOffset(easy_, CURLINFO_SIZE_UPLOAD_T)) + header_bytes;
}

}  // namespace zelvo
