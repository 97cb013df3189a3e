// The update check: whether the service has a newer version, the
// replacement of the updater program by the client itself, and the offer of
// the other changed files, which the updater replaces once the client has
// ended.
//
// Threads: everything here runs on a network thread; what
// reaches the user goes through the hooks, which must carry it to the UI
// thread themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "foundation/curl_driver.h"

namespace w {

// One GET with its bytes handed to a receiver.
class Curlwrapper {
 public:
  class CurlwrapperDelegate {
   public:
    virtual ~CurlwrapperDelegate() = default;
    // Each returns false to stop the transfer.
    virtual bool OnProgress(Curlwrapper* wrapper, double download_total, double downloaded,
                            double upload_total, double uploaded) = 0;
    virtual bool OnWrite(Curlwrapper* wrapper, const char* data, size_t size, size_t count) = 0;
    virtual bool OnHeader(Curlwrapper* wrapper, const char* data, size_t size, size_t count) = 0;
  };

  explicit Curlwrapper(CurlwrapperDelegate* receiver) : receiver_(receiver) {}
  virtual ~Curlwrapper() = default;
  Curlwrapper(const Curlwrapper&) = delete;
  Curlwrapper& operator=(const Curlwrapper&) = delete;

  // True when the transfer ended well with status 200 or 206. A transfer
  // that slows to a trickle fails, and so does a body past the limit.
  bool Perform(const std::string& url);
  // Stops the running transfer and every later one of this wrapper.
  void Cancel();
  // From any thread: hold the running transfer, or let it go again.
  // libcurl's result once the transfer's own thread has made the change;
  // CURLE_BAD_FUNCTION_ARGUMENT when no transfer runs or the wrapper is
  // cancelled.
  CURLcode Pause();
  CURLcode Resume();

 protected:
  void set_receiver(CurlwrapperDelegate* receiver) { receiver_ = receiver; }
  // 0: no limit.
  void set_max_body_bytes(uint64_t bytes) { max_body_bytes_ = bytes; }
  virtual bool Progress(double download_total, double downloaded, double upload_total,
                        double uploaded);
  virtual bool Write(const char* data, size_t size);
  virtual bool Header(const char* data, size_t size);

 private:
  CurlwrapperDelegate* receiver_;
  uint64_t max_body_bytes_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelled_{false};
  RunningCurlDriver running_driver_;
};

// The update service's documents are a few KB; no answer of theirs comes
// near this.
inline constexpr uint64_t kUpdateDocumentMaxBytes = 512 * 1024;

// A wrapper that keeps the body, a document of the update service.
class Curlwrapper2Buffer : public Curlwrapper::CurlwrapperDelegate, public Curlwrapper {
 public:
  Curlwrapper2Buffer() : Curlwrapper(nullptr) {
    set_receiver(this);
    set_max_body_bytes(kUpdateDocumentMaxBytes);
  }
  const std::string& body() const { return body_; }

  bool OnProgress(Curlwrapper*, double, double, double, double) override { return true; }
  bool OnWrite(Curlwrapper*, const char* data, size_t size, size_t count) override {
    body_.append(data, size * count);
    return true;
  }
  bool OnHeader(Curlwrapper*, const char*, size_t, size_t) override { return true; }

 private:
  std::string body_;
};

}  // namespace w

// The most a file taken from an update's archive may unpack to, as much as
// any download may bring: a small archive can hold a file of any size.
inline constexpr uint64_t kMaxUpdateFileBytes = 64 * 1024 * 1024;

// File name (relative to the program folder) to its MD5 text; the first
// entry of a name counts.
using UpdateFileList = std::map<std::string, std::string>;

// Where the check asks, and where the program lives.
struct UpdateService {
  // "https://host[:port]": anything else is refused, since what comes from
  // there replaces the program's files.
  std::string portal_url;
  std::string update_url;
  // With a trailing '/'.
  std::string program_folder;
};

// What the check tells the rest of the client.
struct UpdateCheckHooks {
  // A script for the main page: an alert.
  std::function<void(const std::string& script)> alert;
  // The check_update_when_start setting.
  std::function<bool()> check_when_start;
  // The offer of the new version; false when nobody can take it any more.
  std::function<bool(const std::string& description, const UpdateFileList& files)> offer;
};

// The alerts the check shows.
extern const char kUpdateRunningAlert[];
extern const char kVersionFailedAlert[];
extern const char kFileListFailedAlert[];
extern const char kUpToDateAlert[];
extern const char kUpdaterFailedAlert[];
extern const char kInsecureUpdateAlert[];

// The updater's program name, and the list names the check treats itself.
extern const char kUpdaterProgramName[];
extern const char kArchiveLibraryListName[];

// Runs one check (manual: asked for from the menu). An update service not
// reached over https is treated as none: nothing is asked of it, and a
// manual check says why.
void CheckUpdate(bool manual, const UpdateService& service, const UpdateCheckHooks& hooks);

// The version document's three texts; false when the fetch failed, the body
// is no JSON object, or a member is missing or not a text.
bool GetVersionInfo(const std::string& url, std::string* version, std::string* update_time,
                    std::string* description);
// The same read from a body already fetched.
bool ParseVersionInfo(const std::string& body, std::string* version, std::string* update_time,
                      std::string* description);
bool GetFileList(const std::string& url, UpdateFileList* files);
// False for a body that is not an object with a "files" array of objects
// (entries before the bad element stay). Names that are absolute or step
// out with ".." are left out: nothing may be written outside the program
// folder, whatever the server says.
bool ParseFileList(UpdateFileList* files, const std::string& body);
// Drops the entries whose file in `program_folder` has the listed digest.
bool FilterUnchangedFiles(UpdateFileList* files, const std::string& program_folder);
// Replaces the file at `local_path` by the file of the same name packed in
// the archive at `archive_url` (https only), once that file's digest is
// `md5`; nothing else of the archive is written, and no more than
// kMaxUpdateFileBytes of that file. The new file is made beside the old one
// under a temporary name, gets the old one's mode (0755 when there was
// none) and takes its name in one rename, so that the path always holds one
// whole file or the other. False, with the old file untouched, on any
// failure.
bool UpdateOneFile(const std::string& archive_url, const std::string& local_path,
                   const std::string& md5);
// Puts right what a replacement of the updater cut off by a crash left in
// `program_folder` (with a trailing '/'): a backup an earlier client made
// takes the updater's place when that is gone; a temporary new file and
// downloaded archives are removed. Run at start, before anything may start
// the updater; while a replacement runs in this process it does nothing.
void RecoverUpdaterReplacement(const std::string& program_folder);
