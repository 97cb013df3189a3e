// Splitting a URL for the download client.
#include <cctype>
#include <string>

#include "foundation/zelvo/wininet_helper.h"

namespace zelvo {
namespace {

bool IsValidScheme(const std::string& scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte) && byte != '+' && byte != '-' && byte != '.') return false;
  }
  return true;
}

uint16_t DefaultPort(const std::string& scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  if (scheme == "ftp") return 21;
  return 0;
}

// "" gives the scheme's default; otherwise 1 to 65535 written in digits.
bool ParsePort(const std::string& text, const std::string& scheme, uint16_t* port) {
  if (text.empty()) {
    *port = DefaultPort(scheme);
    return true;
  }
  if (text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

WininetHelper::URIComponents::URIComponents(const std::string& url) {
  WininetHelper::CrackUrl(url, this);
}

WininetHelper::URIComponents::~URIComponents() = default;

std::string WininetHelper::URIComponents::ObjectName() const {
  return path_ + extra_.substr(0, extra_.find('#'));
}

bool WininetHelper::CrackUrl(const std::string& url, URIComponents* parts) {
  if (!parts) return false;
  *parts = URIComponents();

  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return false;
  std::string scheme = url.substr(0, scheme_end);
  if (scheme.size() > kMaxSchemeLength || !IsValidScheme(scheme)) return false;
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  const size_t authority_begin = scheme_end + 3;
  size_t authority_end = url.find_first_of("/?#", authority_begin);
  if (authority_end == std::string::npos) authority_end = url.size();
  std::string authority = url.substr(authority_begin, authority_end - authority_begin);

  std::string user;
  std::string password;
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string user_info = authority.substr(0, at);
    const size_t colon = user_info.find(':');
    user = user_info.substr(0, colon);
    if (colon != std::string::npos) password = user_info.substr(colon + 1);
    authority.erase(0, at + 1);
  }
  if (user.size() > kMaxUserLength || password.size() > kMaxPasswordLength) return false;

  std::string host;
  std::string port_text;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(0, close + 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port_text = after.substr(1);
    }
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) port_text = authority.substr(colon + 1);
  }
  if (host.empty() || host.size() > kMaxHostLength) return false;
  uint16_t port = 0;
  if (!ParsePort(port_text, scheme, &port)) return false;

  size_t path_end = url.find_first_of("?#", authority_end);
  if (path_end == std::string::npos) path_end = url.size();
  std::string path = url.substr(authority_end, path_end - authority_end);
  std::string extra = url.substr(path_end);
  if (path.size() > kMaxPathLength || extra.size() > kMaxExtraLength) return false;

  parts->scheme_ = std::move(scheme);
  parts->host_ = std::move(host);
  parts->port_ = port;
  parts->path_ = std::move(path);
  parts->user_ = std::move(user);
  parts->password_ = std::move(password);
  parts->extra_ = std::move(extra);
  parts->invalid_ = parts->scheme_ != "http" && parts->scheme_ != "https";
  return true;
}

}  // namespace zelvo
