/*
 * Checks the URL helpers: scheme-name validation, splitting an authority into user, password, host
 * and port, refusal of malformed bracketed IPv6 hosts, and default ports by scheme. Tables of
 * inputs and their expected results drive each test.
 */
#include "platform/base/url_authority.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlAuthorityTest, SchemeNames) {
  // Accepted names start with a letter and go on with letters, digits, '+', '-' or '.', in either
  // case. An empty name, a leading digit or sign, a space, an underscore, ':', '/', non-ASCII
  // bytes and an embedded NUL are all refused.
  for (const char* name : {"http", "HTTPS", "tbres", "a", "svn+ssh", "x-y.z", "a1"}) {
    EXPECT_TRUE(base::IsUrlSchemeName(name)) << name;
  }
  for (const char* name : {"", "1http", "+a", "ht tp", "h_t", "h:", "h/", "\xe4\xb8\xad"}) {
    EXPECT_FALSE(base::IsUrlSchemeName(name)) << name;
  }
  EXPECT_FALSE(base::IsUrlSchemeName(std::string("ht\0p", 4)));
}

TEST(UrlAuthorityTest, SplitsUserInformationHostAndPort) {
  const struct {
    std::string authority;
    std::string user, password, host, port;
  } cases[] = {
      {"example.com", "", "", "example.com", ""},
      {"example.com:8080", "", "", "example.com", "8080"},
      {"example.com:", "", "", "example.com", ""},
      {"user@h", "user", "", "h", ""},
      {"user:pw@h:81", "user", "pw", "h", "81"},
      // The last '@' ends the user information; the password keeps its ':'.
      {"a@b:c:d@h", "a@b", "c:d", "h", ""},
      {"[::1]", "", "", "[::1]", ""},
      {"[::1]:2288", "", "", "[::1]", "2288"},
      {"u:p@[fe80::1]:1", "u", "p", "[fe80::1]", "1"},
      // A plain host ends at its first ':'; the port is not checked here.
      {"h:1:2", "", "", "h", "1:2"},
      {"h:8x", "", "", "h", "8x"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.authority);
    base::UrlAuthority parts;
    ASSERT_TRUE(base::SplitUrlAuthority(c.authority, &parts));
    EXPECT_EQ(c.user, parts.user);
    EXPECT_EQ(c.password, parts.password);
    EXPECT_EQ(c.host, parts.host);
    EXPECT_EQ(c.port, parts.port);
  }
}

TEST(UrlAuthorityTest, RefusesBrokenIpv6LiteralsAndEmptiesTheParts) {
  // Each input either leaves a bracket unclosed or follows ']' with something other than ':'. The
  // preset host shows that a failure clears the parts rather than leaving old values in them.
  for (const char* authority : {"[::1", "u@[::1", "[::1]x", "[::1]80", "[::1]]:80"}) {
    SCOPED_TRACE(authority);
    base::UrlAuthority parts;
    parts.host = "left over";
    EXPECT_FALSE(base::SplitUrlAuthority(authority, &parts));
    EXPECT_EQ("", parts.host);
    EXPECT_EQ("", parts.user);
  }
}

// Scheme matching ignores case but must be exact, so "httpx", "htt" and "http" followed by a NUL
// byte all give 0, as does any scheme without a known port.
TEST(UrlAuthorityTest, DefaultPorts) {
  EXPECT_EQ(80, base::DefaultPortForScheme("http"));
  EXPECT_EQ(80, base::DefaultPortForScheme("HTTP"));
  EXPECT_EQ(443, base::DefaultPortForScheme("Https"));
  EXPECT_EQ(21, base::DefaultPortForScheme("FTP"));
  for (const char* scheme : {"", "ws", "gopher", "httpx", "htt", "tbres"}) {
    EXPECT_EQ(0, base::DefaultPortForScheme(scheme)) << scheme;
  }
  EXPECT_EQ(0, base::DefaultPortForScheme(std::string("http\0", 5)));
}

}  // namespace
