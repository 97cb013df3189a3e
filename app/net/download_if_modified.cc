/*
 * Brings a local file up to date from an HTTP request, optionally asking the server first whether
 * a new copy is needed. The check is either a conditional GET carrying the target's modification
 * time or a HEAD whose length and Last-Modified are compared with the target, and either can end
 * the call early. The download goes into a temporary file that a rename moves into place only
 * after a complete 200 response. The target's modification time is then set to the server's
 * Last-Modified, so that a later HEAD check can match it.
 */
#include "app/net/download_if_modified.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <ostream>
#include <streambuf>

#include "app/net/http_utils.h"

namespace net {
namespace {

// Each exchange in this file waits at most 15000 ms at a time for the server.
constexpr int kReceiveTimeoutMs = 15000;

// Takes every byte and keeps none: the checks only need the headers.
class DiscardingBuffer : public std::streambuf {
 protected:
  // Returning a non-eof value for every character, the end-of-file value included, keeps the
  // stream from ever failing on a write.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// UTIME_OMIT leaves the access time as it is. The nanoseconds are set to zero, which is what the
// HEAD check below requires: a Last-Modified of 1000 gives a modification time of exactly
// 1000.000000000.
bool SetModificationTime(const std::string& path, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace

bool DownloadFileIfModified(const std::shared_ptr<HttpRequest>& request,
                            const std::string& target_path, const std::string& temp_path,
                            bool check_first, std::shared_ptr<HttpResponse>* response,
                            bool use_if_modified_since) {
  if (!request) return false;
  std::shared_ptr<HttpResponse> last;
  // Once the request is known to exist, every return goes through here, so the caller gets the
  // latest response, or an empty one if none came back.
  auto finish = [&](bool result) {
    if (response) *response = last;
    return result;
  };

  // -1 means the server's Last-Modified is not known yet.
  int64_t remembered = -1;
  if (check_first) {
    struct stat target;
    const bool have_target = stat(target_path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    DiscardingBuffer discard;
    std::ostream nowhere(&discard);
    if (use_if_modified_since) {
      if (have_target) {
        std::tm utc;
        // FormatHttpDate leaves out the zone, so " GMT" is appended to it.
        gmtime_r(&target.st_mtim.tv_sec, &utc);
        request->SetVerb("GET");
        request->SetHeader("If-Modified-Since", FormatHttpDate(utc) + " GMT");
        last = request->ExecuteToStream(&nowhere, nullptr, kReceiveTimeoutMs);
        if (!last) return finish(false);
        remembered = last->last_modified;
        if (last->status_code == 304) return finish(true);
      }
    } else {
      request->SetVerb("HEAD");
      last = request->ExecuteToStream(&nowhere, nullptr, kReceiveTimeoutMs);
      if (!last) return finish(false);
      remembered = last->last_modified;
      // For example, a 5000-byte target with a modification time of 1000.0 is current when the
      // HEAD reports length 5000 and Last-Modified 1000. A zero modification time, an unknown
      // Last-Modified or a non-zero nanosecond part never match.
      if (have_target && target.st_mtim.tv_sec != 0 && remembered >= 0 &&
          static_cast<uint64_t>(target.st_size) == last->content_length &&
          target.st_mtim.tv_sec == remembered && target.st_mtim.tv_nsec == 0) {
        return finish(true);
      }
    }
  }

  // If the temporary file cannot be opened, the stream fails, ExecuteToStream returns nothing and
  // the download counts as failed.
  std::remove(temp_path.c_str());
  std::ofstream file(temp_path, std::ios::binary | std::ios::trunc);
  request->SetVerb("GET");
  last = request->ExecuteToStream(&file, nullptr, kReceiveTimeoutMs);
  // Closing flushes the file, so a write error from the flush still shows in fail().
  file.close();

  const bool whole = last && last->status_code == 200 && last->IsComplete() && !file.fail();
  if (!whole || std::rename(temp_path.c_str(), target_path.c_str()) != 0) {
    std::remove(temp_path.c_str());
    return finish(false);
  }
  if (check_first) {
    // The Last-Modified from the check takes precedence, and the GET's value is used only when the
    // check gave none.
    if (remembered < 0) remembered = last->last_modified;
    // If the time cannot be set, the call returns false even though the target has already been
    // replaced.
    if (remembered >= 0 && !SetModificationTime(target_path, remembered)) return finish(false);
  }
  return finish(true);
}

}  // namespace net
