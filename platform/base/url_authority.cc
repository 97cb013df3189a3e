/*
 * Implements the shared scheme, authority and default-port rules. SplitUrlAuthority removes the
 * user information first, then splits what remains into host and port. A bracketed host is handled
 * separately so that its colons stay in the host.
 */
#include "platform/base/url_authority.h"

namespace base {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualsLowerAscii(const std::string& text, const char* lower) {
  size_t i = 0;
  // Only text is folded to lower case, so lower must already be lower case; a length difference
  // fails the final check.
  for (; i < text.size() && lower[i] != '\0'; ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return i == text.size() && lower[i] == '\0';
}

}  // namespace

bool IsUrlSchemeName(const std::string& text) {
  if (text.empty() || !IsAsciiLetter(text[0])) return false;
  for (char c : text) {
    if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

bool SplitUrlAuthority(const std::string& authority, UrlAuthority* parts) {
  *parts = UrlAuthority();
  std::string rest = authority;
  // The last '@' ends the user information, so "a@b@h" gives user "a@b" and host "h".
  const size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    const std::string user_info = rest.substr(0, at);
    const size_t colon = user_info.find(':');
    parts->user = user_info.substr(0, colon);
    // Without a ':' the password stays empty, just as it does for "u:@h".
    if (colon != std::string::npos) parts->password = user_info.substr(colon + 1);
    rest.erase(0, at + 1);
  }

  size_t port_colon = std::string::npos;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    // For "[::1]:8080", close is 4 and the port colon is at 5, giving host "[::1]" and port
    // "8080".
    if (close == std::string::npos || (close + 1 < rest.size() && rest[close + 1] != ':')) {
      *parts = UrlAuthority();
      return false;
    }
    if (close + 1 < rest.size()) port_colon = close + 1;
  } else {
    // Any later colons belong to the port: "h:80:90" gives port "80:90".
    port_colon = rest.find(':');
  }
  parts->host = rest.substr(0, port_colon);
  if (port_colon != std::string::npos) parts->port = rest.substr(port_colon + 1);
  return true;
}

uint16_t DefaultPortForScheme(const std::string& scheme) {
  // Each comparison folds only the scheme's case, so "HTTP" and "Http" both give 80.
  if (EqualsLowerAscii(scheme, "http")) return 80;
  if (EqualsLowerAscii(scheme, "https")) return 443;
  if (EqualsLowerAscii(scheme, "ftp")) return 21;
  return 0;
}

}  // namespace base
