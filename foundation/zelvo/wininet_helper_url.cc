// Splitting a URL for the download client: the old Internet API's form,
// "scheme://" required and nothing canonicalised, where the browser's form
// (platform/cef/cef_url.cc) resolves and escapes; the authority is split by
// the shared rules.
#include <cctype>
#include <string>

#include "foundation/zelvo/wininet_helper.h"
#include "platform/base/url_authority.h"

namespace zelvo {
namespace {

// "" gives the scheme's default; otherwise 1 to 65535 written in digits.
bool ParsePort(const std::string& text, const std::string& scheme, uint16_t* port) {
  if (text.empty()) {
    *port = base::DefaultPortForScheme(scheme);
    return true;
  }
  // Refusing more than five digits before the sum keeps `value` below 100000, so it cannot
  // overflow. "65536" passes this check but fails the range test, and "080" reads as 80.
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

// CrackUrl's result is not checked here. After a failed crack the object keeps the reset contents
// CrackUrl assigned before its checks.
WininetHelper::URIComponents::URIComponents(const std::string& url) {
  WininetHelper::CrackUrl(url, this);
}

WininetHelper::URIComponents::~URIComponents() = default;

// The object name is the path plus the query, with the fragment dropped: "/a" and "?q=1#top" give
// "/a?q=1". An extra of "#x" gives just the path.
std::string WininetHelper::URIComponents::ObjectName() const {
  return path_ + extra_.substr(0, extra_.find('#'));
}

bool WininetHelper::CrackUrl(const std::string& url, URIComponents* parts) {
  if (!parts) return false;
  *parts = URIComponents();

  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos) return false;
  std::string scheme = url.substr(0, scheme_end);
  if (scheme.size() > kMaxSchemeLength || !base::IsUrlSchemeName(scheme)) return false;
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));

  const size_t authority_begin = scheme_end + 3;
  size_t authority_end = url.find_first_of("/?#", authority_begin);
  if (authority_end == std::string::npos) authority_end = url.size();
  const std::string authority = url.substr(authority_begin, authority_end - authority_begin);

  base::UrlAuthority split;
  if (!base::SplitUrlAuthority(authority, &split)) return false;
  std::string& user = split.user;
  std::string& password = split.password;
  std::string& host = split.host;
  if (user.size() > kMaxUserLength || password.size() > kMaxPasswordLength) return false;
  if (host.empty() || host.size() > kMaxHostLength) return false;
  uint16_t port = 0;
  if (!ParsePort(split.port, scheme, &port)) return false;

  size_t path_end = url.find_first_of("?#", authority_end);
  if (path_end == std::string::npos) path_end = url.size();
  // The path is therefore empty or begins with '/'. The extra keeps its leading '?' or '#'.
  std::string path = url.substr(authority_end, path_end - authority_end);
  std::string extra = url.substr(path_end);
  if (path.size() > kMaxPathLength || extra.size() > kMaxExtraLength) return false;

  // The fields are filled only once every length and syntax check has passed.
  parts->scheme_ = std::move(scheme);
  parts->host_ = std::move(host);
  parts->port_ = port;
  parts->path_ = std::move(path);
  parts->user_ = std::move(user);
  parts->password_ = std::move(password);
  parts->extra_ = std::move(extra);
  // A well-formed URL of another scheme still cracks (true) but is marked invalid, which
  // HttpUploadFile checks.
  parts->invalid_ = parts->scheme_ != "http" && parts->scheme_ != "https";
  return true;
}

}  // namespace zelvo
