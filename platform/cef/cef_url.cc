/*
 * Parses and canonicalises URLs. CefParseURL strips spaces and controls, then checks and
 * lower-cases the scheme. A standard scheme's URL is split into user, password, host, port, path
 * and query, and rebuilt as a canonical spec. For other schemes the text after the colon becomes
 * the path, with an optional query. Built-in standard schemes are fixed; further ones go into a
 * mutex-guarded set.
 */
#include "platform/cef/cef_url.h"

#include <mutex>
#include <set>
#include <vector>

namespace {

std::mutex g_lock;
std::set<std::string>& CustomStandardSchemes() {
  static std::set<std::string>* schemes = new std::set<std::string>();
  return *schemes;
}

std::string ToLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading and trailing controls and spaces go; tabs and line breaks inside
// are dropped, as a browser's address parser does.
std::string Clean(const std::string& url) {
  // Every byte up to 0x20 counts as space here. The casts keep bytes from 0x80 up from reading as
  // negative, so those bytes survive.
  size_t begin = 0;
  size_t end = url.size();
  while (begin < end && static_cast<unsigned char>(url[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(url[end - 1]) <= 0x20) --end;
  std::string cleaned;
  cleaned.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') cleaned += url[i];
  }
  return cleaned;
}

std::string Escape(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Spaces, controls, bytes from 0x7F up and four quote-like characters become %XX in upper-case
    // hex: a space gives %20. A '%' already present is kept, so escaping twice changes nothing
    // more.
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '`') {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 0xF];
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

// "/a/./b/../c" -> "/a/c"; ".." never climbs above the root.
std::string CanonicalPath(std::string path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // A path without a leading slash gets one, so "a/b" reads as "/a/b".
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  std::vector<std::string> segments;
  size_t start = 1;
  bool ends_in_dir = false;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string segment =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const std::string lower = ToLowerAscii(segment);
    const bool last = slash == std::string::npos;
    // Dot segments are matched in escaped form and any letter case too. A trailing "." or ".."
    // leaves a closing slash: "/a/b/.." gives "/a/".
    if (lower == "." || lower == "%2e") {
      ends_in_dir = last;
    } else if (lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e") {
      if (!segments.empty()) segments.pop_back();
      ends_in_dir = last;
    } else {
      // Empty segments are kept, so "/a//b" stays as it is.
      segments.push_back(segment);
      ends_in_dir = false;
    }
    if (last) break;
    start = slash + 1;
  }
  std::string result;
  for (const std::string& segment : segments) result += "/" + segment;
  // An empty path, or one whose segments were all climbed away like "/x/..", becomes "/".
  if (ends_in_dir || result.empty()) result += "/";
  return Escape(result);
}

bool ValidHost(const std::string& host) {
  for (char ch : host) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Bytes from 0x80 up pass, so a host in raw UTF-8 is kept byte for byte.
    if (c <= 0x20 || c == 0x7F || std::string("<>\"^|`{}").find(ch) != std::string::npos) {
      return false;
    }
  }
  return true;
}

// Compared against the lower-cased scheme. Custom schemes have no default, so any port given for
// them is kept.
std::string DefaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return std::string();
}

bool ParseStandard(const std::string& scheme, const std::string& rest, CefURLParts& parts) {
  // A file URL's host sits between its first two slashes and the next one
  // ("file:///tmp" has none); other schemes skip any run of slashes.
  size_t pos = 0;
  const size_t max_slashes = scheme == "file" ? 2 : std::string::npos;
  while (pos < rest.size() && pos < max_slashes && (rest[pos] == '/' || rest[pos] == '\\')) ++pos;
  // The authority ends at the first slash, backslash, '?' or '#' after the leading slashes.
  const size_t authority_end = rest.find_first_of("/\\?#", pos);
  std::string authority = rest.substr(
      pos, authority_end == std::string::npos ? std::string::npos : authority_end - pos);
  const std::string tail =
      authority_end == std::string::npos ? std::string() : rest.substr(authority_end);

  // The last '@' splits off the user information, and its first colon separates user from
  // password. "u:p:q@a@h" gives user "u", password "p:q@a" and host "h".
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    const size_t colon = userinfo.find(':');
    parts.username = Escape(userinfo.substr(0, colon));
    if (colon != std::string::npos) parts.password = Escape(userinfo.substr(colon + 1));
  }

  size_t port_colon = std::string::npos;
  // A bracketed host keeps its brackets and may be followed only by a colon and port. "[::1]:8080"
  // gives host "[::1]" and port "8080"; "[::1]x" is refused.
  if (!authority.empty() && authority[0] == '[') {
    const size_t bracket = authority.find(']');
    if (bracket == std::string::npos) return false;
    if (bracket + 1 < authority.size()) {
      if (authority[bracket + 1] != ':') return false;
      port_colon = bracket + 1;
    }
  } else {
    // The last colon starts the port: "a.com:81" gives host "a.com" and port "81". A trailing
    // colon gives an empty port, which is kept out of the spec.
    port_colon = authority.rfind(':');
  }
  std::string host = authority.substr(0, port_colon);
  // Outside brackets a colon only ever starts the port: a host holding one
  // ("a:b:" with an empty port) would come out as a URL that cannot be read.
  if (!host.empty() && host[0] != '[' && host.find(':') != std::string::npos) return false;
  std::string port =
      port_colon == std::string::npos ? std::string() : authority.substr(port_colon + 1);
  for (char c : port) {
    if (!IsDigit(c)) return false;
  }
  while (port.size() > 1 && port[0] == '0') port.erase(0, 1);
  if (port == DefaultPort(scheme)) port.clear();

  host = ToLowerAscii(host);
  if (!ValidHost(host)) return false;
  // Only a file URL may have an empty host.
  if (host.empty() && scheme != "file") return false;

  // The fragment is cut off before the query is looked for, so a '?' after '#' belongs to the
  // fragment. "/p?q#f" gives path "/p", query "q" and fragment "f".
  const size_t hash = tail.find('#');
  const std::string before_fragment = tail.substr(0, hash);
  const size_t question = before_fragment.find('?');
  parts.host = host;
  parts.port = port;
  parts.path = CanonicalPath(before_fragment.substr(0, question));
  if (question != std::string::npos) parts.query = Escape(before_fragment.substr(question + 1));

  std::string canonical = scheme + "://";
  // User information is written only when user or password is non-empty, so "@h" loses its '@'.
  if (!parts.username.empty() || !parts.password.empty()) {
    canonical += parts.username;
    if (!parts.password.empty()) canonical += ":" + parts.password;
    canonical += "@";
  }
  canonical += host;
  if (!port.empty()) canonical += ":" + port;
  canonical += parts.path;
  if (question != std::string::npos) canonical += "?" + parts.query;
  // The fragment appears only in the spec; no field of parts holds it.
  if (hash != std::string::npos) canonical += "#" + Escape(tail.substr(hash + 1));
  parts.spec = canonical;
  return true;
}

}  // namespace

bool CefParseURL(const std::string& url, CefURLParts& parts) {
  // Reset first so that no field of an earlier result stays behind.
  parts = CefURLParts();
  const std::string cleaned = Clean(url);
  const size_t colon = cleaned.find(':');
  // A scheme starts with a letter and holds only letters, digits, '+', '-' and '.'. ":x" and
  // "1a:x" are refused.
  if (colon == std::string::npos || colon == 0 || !IsAlpha(cleaned[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = cleaned[i];
    if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  const std::string scheme = ToLowerAscii(cleaned.substr(0, colon));
  const std::string rest = cleaned.substr(colon + 1);
  parts.scheme = scheme;
  if (cef_internal::IsStandardScheme(scheme)) {
    if (ParseStandard(scheme, rest, parts)) return true;
    // A failed standard parse clears everything, the scheme included.
    parts = CefURLParts();
    return false;
  }
  // Other schemes keep their text unescaped: "mailto:a@b?s=x#f" gives path "a@b" and query "s=x".
  const size_t end = rest.find_first_of("?#");
  parts.path = rest.substr(0, end);
  if (end != std::string::npos && rest[end] == '?') {
    // Without a '#', find answers npos and the length wraps to a huge count, which substr clips at
    // the end of the text.
    parts.query = rest.substr(end + 1, rest.find('#', end) - end - 1);
  }
  parts.spec = scheme + ":" + rest;
  return true;
}

namespace cef_internal {

void AddStandardScheme(const std::string& scheme) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Stored lower-cased, so every lookup is case-insensitive.
  CustomStandardSchemes().insert(ToLowerAscii(scheme));
}

bool IsCustomStandardScheme(const std::string& scheme) {
  std::lock_guard<std::mutex> hold(g_lock);
  return CustomStandardSchemes().count(ToLowerAscii(scheme)) > 0;
}

bool IsStandardScheme(const std::string& scheme) {
  static const char* const kBuiltIn[] = {"http", "https", "ws", "wss", "ftp", "file"};
  const std::string lower = ToLowerAscii(scheme);
  for (const char* name : kBuiltIn) {
    if (lower == name) return true;
  }
  // Built-in names are checked without the lock; only the custom set needs it.
  return IsCustomStandardScheme(lower);
}

std::string CanonicalizeCustomStandardURL(const std::string& url) {
  CefURLParts parts;
  if (!CefParseURL(url, parts) || !IsCustomStandardScheme(parts.scheme)) return url;
  return parts.spec;
}

}  // namespace cef_internal
