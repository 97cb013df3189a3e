/*
 * Splits request addresses into their parts and edits query strings. Parse fills scheme, host,
 * port and path from one text, Format joins them again, and GetService classifies the upper-cased
 * scheme. SetQueryParameter uses FormUrlEncode to encode the value it sets.
 */
#include "app/net/url_parts.h"

#include "foundation/zelvo/ascii_chars.h"
#include "platform/base/url_authority.h"

namespace net {
namespace {

// The leading decimal digits; 0 without any or past 65535.
uint16_t ReadPort(const std::string& text) {
  // Checking after each digit stops before the value can overflow: "8080/x" gives 8080, "70000"
  // gives 0, and "" or "x" give 0.
  unsigned long value = 0;
  for (char c : text) {
    if (!zelvo::ascii::IsDigit(c)) break;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return 0;
  }
  return static_cast<uint16_t>(value);
}

bool IsAsciiAlphanumeric(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// Looser than the shared authority rules on purpose, as the request class
// always split: no user information, the last ':' before the path starts the
// port, and the path runs to the end.
void UrlParts::Parse(const std::string& url) {
  size_t host_start = 0;
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) {
    scheme_.clear();
  } else {
    scheme_ = url.substr(0, scheme_end);
    // Upper case lets GetService compare against "HTTP", "HTTPS" and "FTP" whatever case the text
    // used.
    for (char& c : scheme_) c = zelvo::ascii::ToUpper(c);
    host_start = scheme_end + 3;
  }

  const size_t path_start = url.find('/', host_start);
  const size_t host_end = path_start == std::string::npos ? url.size() : path_start;
  path_ = path_start == std::string::npos ? std::string("/") : url.substr(path_start);

  // Only a colon after an IPv6 literal's closing bracket starts a port.
  size_t search_from = host_start;
  const size_t bracket = url.rfind(']', host_end == 0 ? 0 : host_end - 1);
  if (bracket != std::string::npos && bracket >= host_start && bracket < host_end) {
    search_from = bracket;
  }
  size_t colon = std::string::npos;
  if (host_end > search_from) {
    colon = url.rfind(':', host_end - 1);
    if (colon != std::string::npos && colon < search_from) colon = std::string::npos;
  }
  if (colon == std::string::npos) {
    port_ = base::DefaultPortForScheme(scheme_);
    host_ = url.substr(host_start, host_end - host_start);
  } else {
    // "h:" gives an empty number and therefore port 0.
    port_ = ReadPort(url.substr(colon + 1, host_end - colon - 1));
    host_ = url.substr(host_start, colon - host_start);
  }
}

std::string UrlParts::Format() const {
  if (!IsValid()) return std::string();
  if (port_ != 0) return scheme_ + "://" + host_ + ":" + std::to_string(port_) + path_;
  return scheme_ + "://" + host_ + path_;
}

int UrlParts::GetService() const {
  if (scheme_ == "HTTP" || scheme_ == "HTTPS") return kServiceHttp;
  if (scheme_ == "FTP") return kServiceFtp;
  return kServiceNone;
}

std::string FormUrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsAsciiAlphanumeric(byte)) {
      encoded += c;
    } else if (zelvo::ascii::IsSpace(c)) {
      encoded += '+';
    } else {
      encoded += '%';
      // The high nibble comes first, then the low one: '/' (0x2F) gives "%2F", and byte 0xC3 gives
      // "%C3".
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string SetQueryParameter(const std::string& url, const std::string& name,
                              const std::string& value) {
  const std::string encoded = FormUrlEncode(value);
  if (url.find('?') == std::string::npos) return url + "?" + name + "=" + encoded;
  // Searching with the separator in front keeps a longer name such as "xid=" from matching "id";
  // "?name=" is tried first.
  size_t found = url.find("?" + name + "=");
  if (found == std::string::npos) found = url.find("&" + name + "=");
  if (found == std::string::npos) return url + "&" + name + "=" + encoded;
  // The 2 skips the separator and the '='. For example, setting id in "a?id=1&b=2" replaces only
  // the "1".
  const size_t value_start = found + name.size() + 2;
  const size_t value_end = url.find('&', value_start);
  std::string result = url;
  result.replace(value_start,
                 (value_end == std::string::npos ? url.size() : value_end) - value_start, encoded);
  return result;
}

}  // namespace net
