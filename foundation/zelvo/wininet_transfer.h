// Drives one libcurl easy handle on the calling thread, in steps.
//
// The HTTP clients need two things curl_easy_perform cannot give: a limit on
// each wait for the peer rather than on the whole transfer (a large download
// over a slow line may take as long as it likes, as long as bytes keep coming),
// and the freedom to stop part-way, for instance once the response headers
// are in, and carry on later. A private multi handle around the one easy
// handle gives both.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <functional>
#include <string>

namespace zelvo {

// The URL options every request of ours shares: the URL goes out exactly as
// written ("%2F" stays, dot segments stay, the fragment never leaves), never
// with credentials taken from it, over http or https only, following up to
// ten redirects, and without signals. False when libcurl refuses one.
bool SetRequestUrl(CURL* easy, const std::string& url);

class CurlTransfer {
 public:
  CurlTransfer();
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Begins transferring `easy`, which the caller configured and keeps alive
  // until this object is destroyed. `stall_limit_ms` is the longest time
  // without a byte moving in either direction (0: no limit); a connection
  // limit, if wanted, is the easy handle's own CURLOPT_CONNECTTIMEOUT_MS.
  // False when the transfer cannot be started; result() then says why.
  bool Start(CURL* easy, long stall_limit_ms);

  // Drives the transfer until `ready` (when given) holds or the transfer
  // ends. True when it stopped for `ready`; false once the transfer is over.
  // The stall clock restarts on each call, so time the caller spends between
  // calls never counts as a stall.
  bool RunUntil(const std::function<bool()>& ready);
  // Drives the transfer to its end and returns result().
  CURLcode Run();

  bool running() const { return running_; }
  // CURLE_OK for a finished transfer; CURLE_OPERATION_TIMEDOUT after a stall,
  // CURLE_ABORTED_BY_CALLBACK after Stop(), or libcurl's own code.
  CURLcode result() const { return result_; }

  // May be called from any thread: the transfer ends as soon as the thread
  // driving it notices, with CURLE_ABORTED_BY_CALLBACK.
  void Stop();

 private:
  void Finish(CURLcode result);
  // Bytes moved so far in both directions, headers included.
  long long Activity() const;

  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
  bool running_ = false;
  CURLcode result_ = CURLE_OK;
  long stall_limit_ms_ = 0;
  std::atomic<bool> stop_{false};
};

}  // namespace zelvo
