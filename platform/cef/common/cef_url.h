// URL parsing with the rules of standard schemes ("scheme://host/path"),
// which WebKit does not apply to a custom scheme of its own accord.
#pragma once

#include <string>

struct CefURLParts {
  std::string spec;  // the whole URL, canonical
  std::string scheme;
  std::string username;
  std::string password;
  std::string host;
  std::string port;
  std::string path;   // from its '/', without query and fragment
  std::string query;  // without its '?'
};

// Splits `url` into its canonical parts. Standard schemes (http, https, ws,
// wss, ftp, file and those registered as standard) have any run of '/' or
// '\' after the colon, a lower-case scheme and host, a path that begins with
// '/' with "." and ".." segments resolved and '\' read as '/', and spaces,
// quotes, angle brackets, back-ticks, control and non-ASCII bytes
// percent-encoded. Other schemes keep everything after the colon as the
// path. False when the URL has no scheme, or a standard one has no host.
bool CefParseURL(const std::string& url, CefURLParts& parts);

namespace cef_internal {

// Makes `scheme` (ASCII, any case) standard from now on, in this process.
void AddStandardScheme(const std::string& scheme);
bool IsStandardScheme(const std::string& scheme);
// True for standard schemes registered through AddStandardScheme only.
bool IsCustomStandardScheme(const std::string& scheme);

// The URL as a page of a registered custom standard scheme must be loaded
// ("tbres:///zip/x" becomes "tbres://zip/x"); any other URL unchanged.
std::string CanonicalizeCustomStandardURL(const std::string& url);

}  // namespace cef_internal
