// The in-house HTTP download client: a synchronous GET of a URL whose body
// goes into a file or a string, and a multipart upload of one file.
//
// The class keeps its historical name. Each call uses one libcurl easy handle
// of its own and keeps nothing afterwards, so calls may run on several
// threads at once; libcurl must have been initialised for the process
// (curl_global_init) before the first call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zelvo {

class WininetHelper {
 public:
  // Request headers, or form fields of an upload: name -> value, sent in
  // ascending byte order of the names.
  using HeaderMap = std::map<std::string, std::string>;

  // Capacities of the split URL's parts, as the parts' buffers once held
  // them (each buffer kept one byte for its terminator).
  static constexpr size_t kMaxSchemeLength = 31;
  static constexpr size_t kMaxHostLength = 255;
  static constexpr size_t kMaxPathLength = 2047;
  static constexpr size_t kMaxUserLength = 127;
  static constexpr size_t kMaxPasswordLength = 127;
  static constexpr size_t kMaxExtraLength = 2047;

  // A URL split into scheme, credentials, host, port, path and extra part
  // ("?query#fragment"). Parts are kept exactly as written: escapes are not
  // decoded, so that "%2F" or "%25" reach the server as the URL spelled them.
  class URIComponents {
   public:
    // An empty record, invalid until CrackUrl fills it.
    URIComponents() = default;
    explicit URIComponents(const std::string& url);
    virtual ~URIComponents();

    // True unless the URL was split and its scheme is "http" or "https".
    bool invalid() const { return invalid_; }

    const std::string& scheme() const { return scheme_; }  // lower case
    const std::string& host() const { return host_; }
    uint16_t port() const { return port_; }
    const std::string& path() const { return path_; }
    const std::string& user() const { return user_; }
    const std::string& password() const { return password_; }
    const std::string& extra() const { return extra_; }

    // The path and the query, without the fragment: what a request names.
    std::string ObjectName() const;

   private:
    friend class WininetHelper;

    bool invalid_ = true;
    std::string scheme_;
    std::string host_;
    uint16_t port_ = 0;
    std::string path_;
    std::string user_;
    std::string password_;
    std::string extra_;
  };

  static const char kUserAgent[];
  // What its one caller fetches is a program's archive; nothing larger is
  // taken, into a file or into memory.
  static constexpr uint64_t kMaxBodyBytes = 64 * 1024 * 1024;
  // With a time-out, a transfer slower than this many bytes a second over
  // the time-out's span fails as one that went silent.
  static constexpr long kLowSpeedLimit = 1024;

  // GETs `url`. The body goes into the file at `file_path` when one is given
  // (its folders are created; an existing file is replaced), else into
  // `body` on success only. `status`, when given, receives the response's
  // status code once one has arrived. `timeout_ms` bounds each wait for the
  // server (connecting, and any silence while sending or receiving) and a
  // trickle below kLowSpeedLimit over that span, never the whole transfer;
  // 0 or less means no bound. True when a 200 response arrived whole (its
  // Content-Length, when present, matched), no larger than kMaxBodyBytes,
  // and every byte was stored. A download cut short leaves what was written
  // in the file.
  static bool HttpGet(const std::string& url, const std::string* file_path, std::string* body,
                      const HeaderMap* headers, int* status, int timeout_ms);

  // HttpGet, and once more at once when it fails.
  static bool HttpGetWithRetry(const std::string& url, const std::string* file_path,
                               std::string* body, const HeaderMap* headers, int* status,
                               int timeout_ms);

  // True when every name is non-empty and made of bytes 0x20 to 0x7F other
  // than '"'. An empty map is valid.
  static bool AreHeaderNamesValid(const HeaderMap& headers);
  // True when no value holds CR, LF or NUL, which would end the header line
  // and let the value smuggle in headers of its own.
  static bool AreHeaderValuesValid(const HeaderMap& headers);

  // Splits `url` into `parts`; true when it could be split, whatever its
  // scheme (`parts` stays invalid unless the scheme is "http" or "https").
  static bool CrackUrl(const std::string& url, URIComponents* parts);

  // 27 '-' and two pseudo-random numbers as 16 upper-case hexadecimal digits.
  static std::string MakeMultipartBoundary();
  // "Content-Type: multipart/form-data; boundary=" followed by the boundary.
  static std::string MultipartContentTypeHeader(const std::string& boundary);
  // The whole file; empty when it cannot be read.
  static std::vector<char> ReadFileBytes(const std::string& path);
  // Fills `body` with the form fields, then the file's part (its field name,
  // the whole path as file name, its bytes) and the closing boundary. False,
  // and `body` untouched, when the file is empty or unreadable, the boundary
  // or the path is empty, no body is given, or the path holds a '"', CR or
  // LF, which would break the part's header.
  static bool BuildMultipartBody(const std::string& file_path, const std::string& file_field,
                                 const HeaderMap& fields, const std::string& boundary,
                                 std::string* body);
  // Sends the file (and `fields`) as a multipart/form-data body of a GET to
  // `url`, its path and query escaped as HttpGet's are; the response's body
  // goes to `body` on success. Same results, status and time-out as HttpGet.
  static bool HttpUploadFile(const std::string& url, const std::string& file_path,
                             const std::string& file_field, const HeaderMap* fields,
                             std::string* body, int* status, int timeout_ms);

 private:
  // One GET, carrying `request_body` (taken) when one is given; the headers
  // have been checked by the caller.
  static bool Exchange(const std::string& url, std::string* request_body, const HeaderMap* headers,
                       const std::string* file_path, std::string* body, int* status,
                       int timeout_ms);
};

}  // namespace zelvo
