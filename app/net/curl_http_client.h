// The main page's uploads and downloads: one client per transfer, and the
// registry of running downloads that keeps a URL from being fetched twice at
// once.
//
// Threads: a client is made on the UI thread and does its transfer on a
// network thread; every reply of a transfer leaves through the
// client's reply sink from that thread, so the sink must carry messages to
// the page itself. The registry is used from both threads.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/curl_driver.h"

namespace ns_http_client {

// How long a transfer may take and how much the server may send back.
struct TransferLimits {
  long timeout_ms = 0;  // the whole transfer; 0 for none
  // Fewer bytes a second than this, on average over any span this long,
  // end the transfer.
  long low_speed_limit = 0;
  long low_speed_time_ms = 0;
  uint64_t max_body_bytes = 0;
};

// An upload over a slow link takes as long as it needs while it moves
// (below 1 KB/s over half a minute a link is as good as stalled); the
// server's answer is a short reply.
inline constexpr TransferLimits kUploadLimits = {0, 1024, 30 * 1000, 4 * 1024 * 1024};
// A download ends in time, moves or fails, and no replay comes near its
// size limit.
inline constexpr TransferLimits kDownloadLimits = {600 * 1000, 1024, 30 * 1000, 64 * 1024 * 1024};

// A reply to the page: the message name and its text arguments.
using ReplySink =
    std::function<void(const std::string& name, const std::vector<std::string>& arguments)>;

// Where a download goes: the folder the page named under the program folder,
// the partial file and the finished file; and the folder's levels below the
// program folder, the partial file's name and the finished file's name.
struct DownloadPaths {
  std::string local_folder;
  std::string temporary_path;
  std::string final_path;
  std::vector<std::string> levels;
  std::string temporary_name;
  std::string final_name;
};

// The paths of a download of `url` into `folder_text`, a folder relative to
// `program_folder` as the page writes it ('\' or '/' between names, ending
// with a separator; text after the last separator is a prefix of the file
// name). False for a folder text that is absolute or steps out with "..",
// for a URL whose last name is empty, "." or "..", and for either holding a
// zero byte: nothing may land outside the program folder.
bool ResolveDownloadPaths(const std::string& program_folder, const std::string& folder_text,
                          const std::string& url, DownloadPaths* paths);

// Whether `folder` (absolute, without "." or ".." steps) may hold downloads:
// a folder under `program_folder` that is neither the program folder itself
// nor inside one of the program's own folders (its settings, its web-process
// module, its locales). The program and its settings are never replaced by
// what a server sends.
bool IsDownloadFolder(const std::string& program_folder, const std::string& folder);

// Whether a file name is one the client gives its own partial downloads:
// the clean-up removes such files, so a download may not end under one.
bool IsPartialFileName(const std::string& name);

class curl_http_client;

// Judges a finished download by its first bytes (at most `start_bytes` of
// them): an empty text keeps the file; any other text is the failure the
// page is given, and the file is removed.
struct DownloadContentCheck {
  size_t start_bytes = 0;
  std::function<std::string(const std::string& start)> judge;
};

// One transfer's state while libcurl writes its body: the partial file is
// made in the folder held open since it was judged.
struct DownloadContext {
  int folder = -1;
  std::string temporary_name;
  int file = -1;
  // errno of the partial file's failed open or write; 0 while none failed.
  int write_error = 0;
  // The body's first bytes, as many as the content check looks at.
  std::string start;
  size_t start_bytes = 0;
};

class curl_http_client {
 public:
  // Uploads: empty message name, id and path. Downloads: the request's
  // message name and id, and the page's folder text.
  curl_http_client(ReplySink reply, std::string message_name, std::string request_id,
                   std::string url, std::string path);
  ~curl_http_client();
  curl_http_client(const curl_http_client&) = delete;
  curl_http_client& operator=(const curl_http_client&) = delete;

  // Posts `form` (names in byte order) as multipart/form-data; a value equal
  // to `file_path` is sent as that file's contents under its base name.
  // Replies `reply_name` with ["ok", body] after a 200, otherwise with
  // ["fail", the upload failure text].
  CURLcode Upload(const std::string& url, const std::map<std::string, std::string>& form,
                  const std::string& file_path, const std::string& reply_name);
  // Downloads `url` into `path` (a folder text under `program_folder`),
  // reporting progress while the length is known, then "ok" with the final
  // path, or "fail"/"cancel" with the error text. Leaves the registry when
  // done. The folder is judged and opened (made where missing) before the
  // transfer, never through a link, and the file is written in the folder
  // so opened; one moved away meanwhile fails the download, since the final
  // path would name something else.
  CURLcode Download(const std::string& program_folder, const std::string& url,
                    const std::string& path);

  // Answers a download that no network thread could be started for (a
  // process limit reached) with "fail", as a transfer that could not start,
  // and takes it out of the registry.
  void FailUnstartedDownload();

  void Cancel();
  bool cancelled() const { return cancelled_; }

  // From any thread: hold the running transfer's directions that `mask`
  // names (libcurl's pause mask), or let it go again (Resume's `mask` names
  // what stays held, CURLPAUSE_CONT nothing). libcurl's result once the
  // transfer's own thread has made the change; CURLE_BAD_FUNCTION_ARGUMENT
  // when no transfer runs or the client is cancelled. A download held past
  // its whole time-out fails as timed out.
  CURLcode Pause(int mask = CURLPAUSE_ALL);
  CURLcode Resume(int mask = CURLPAUSE_CONT);

  // A download that the check refuses fails and leaves no file.
  void set_content_check(DownloadContentCheck check) { content_check_ = std::move(check); }

  // In place of kUploadLimits or kDownloadLimits, for tests.
  void set_limits(const TransferLimits& limits) { limits_ = limits; }

  const std::string& url() const { return url_; }
  // The request's name, "#" and the request id.
  std::string CreateReplyMessage() const;
  // The request's name without "tb.action.", "#" and the request id.
  std::string GetShortId() const;
  std::string GetErrorText(CURLcode result, long status) const;
  // "progress" with the share received as a percentage ("42.50").
  void ReportProgress(double total, double received);

  static const char kUploadFailedText[];
  static const char kCancelledText[];
  // A folder text or URL name that would leave the program folder.
  static const char kRefusedPathText[];
  // A folder that holds the program's own files.
  static const char kProgramFolderText[];
  // A URL name that is the client's own name for a partial file.
  static const char kPartialNameText[];
  // A link on the way to the folder: what the folder is judged by must be
  // where the file lands.
  static const char kLinkedFolderText[];
  // No room left for the file.
  static const char kDiskFullText[];

 private:
  bool OnCurlWrite(const char* data, size_t size, DownloadContext* context);
  void ReplyDownload(const std::string& status, const std::string& local_folder,
                     const std::string& text);

  ReplySink reply_;
  const std::string message_name_;
  const std::string request_id_;
  const std::string url_;
  const std::string path_;
  std::string local_folder_;
  std::optional<TransferLimits> limits_;
  DownloadContentCheck content_check_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> running_{false};
  RunningCurlDriver running_driver_;
};

// The running downloads by URL.
class http_client_manager {
 public:
  static http_client_manager* GetInstance();
  virtual ~http_client_manager() = default;

  std::shared_ptr<curl_http_client> Find(const std::string& url) const;
  // An entry already there for the URL stays.
  void Add(const std::string& url, std::shared_ptr<curl_http_client> client);
  void Remove(const curl_http_client* client);
  // Find and Add as one step: false, with nothing added, when the URL is
  // already downloading.
  bool AddIfAbsent(const std::string& url, std::shared_ptr<curl_http_client> client);

 private:
  // Added on the UI thread, removed on a network thread.
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<curl_http_client>> clients_;
};

}  // namespace ns_http_client
