// The URL rules the program's splitters share: what a scheme name may hold,
// how an authority splits into user information, host and port, and the
// ports a scheme has when none is written. Each splitter keeps apart only
// the rules it was given on purpose.
#pragma once

#include <cstdint>
#include <string>

namespace base {

// A letter, then letters, digits, '+', '-' or '.' (RFC 3986).
bool IsUrlSchemeName(const std::string& text);

struct UrlAuthority {
  std::string user;
  std::string password;
  // An IPv6 literal keeps its brackets.
  std::string host;
  // The text after the port's ':', unchecked; empty without one.
  std::string port;
};

// Splits "user:password@host:port". The user information runs to the last
// '@', its password from its first ':'. A host opening with '[' runs to its
// ']', which only a ':' and the port may follow; any other host runs to its
// first ':', so that a colon never hides inside a plain host. False, with
// `parts` emptied, for an unclosed '[' or text after the ']'.
bool SplitUrlAuthority(const std::string& authority, UrlAuthority* parts);

// 80 for "http", 443 for "https", 21 for "ftp", in any letter case; 0 for
// any other scheme.
uint16_t DefaultPortForScheme(const std::string& scheme);

}  // namespace base
