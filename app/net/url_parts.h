// The address of an HTTP request or of its proxy, split into scheme, host,
// port and path, and the query-string helpers that go with it.
#pragma once

#include <cstdint>
#include <string>

namespace net {

// Service numbers of the old Internet API, kept because a request may only
// be made over the HTTP service.
constexpr int kServiceNone = 0;
constexpr int kServiceFtp = 1;
constexpr int kServiceHttp = 3;

class UrlParts {
 public:
  UrlParts() = default;
  explicit UrlParts(const std::string& url) { Parse(url); }

  // Splits "scheme://host:port/path". The scheme is kept in upper case; a
  // text without "://" has no scheme. The path runs from the first '/' after
  // the host to the end (query included) and is "/" when there is none. The
  // port is the number after the host's last ':' (outside an IPv6 literal's
  // brackets), else the scheme's default; a port past 65535 counts as 0.
  void Parse(const std::string& url);

  // "SCHEME://host:port/path" ("SCHEME://host/path" for port 0); empty when
  // the record is not valid.
  std::string Format() const;

  // kServiceHttp for "HTTP" and "HTTPS", kServiceFtp for "FTP", else
  // kServiceNone.
  int GetService() const;

  // Scheme and host are both present.
  bool IsValid() const { return !scheme_.empty() && !host_.empty(); }

  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  const std::string& path() const { return path_; }

  bool operator==(const UrlParts& other) const {
    return port_ == other.port_ && path_ == other.path_ && host_ == other.host_ &&
           scheme_ == other.scheme_;
  }
  bool operator!=(const UrlParts& other) const { return !(*this == other); }

 private:
  std::string scheme_;
  std::string host_;
  uint16_t port_ = 0;
  std::string path_;
};

// ASCII letters and digits stay, white space becomes '+', every other byte
// becomes "%XX" (upper-case hexadecimal).
std::string FormUrlEncode(const std::string& text);

// The URL with `name` set to the form-encoded `value`: the first "?name=" or
// else "&name=" has its value (up to the next '&' or the end) replaced;
// without one the pair is appended after '?' or '&'.
std::string SetQueryParameter(const std::string& url, const std::string& name,
                              const std::string& value);

}  // namespace net
