/*
 * Tests UrlParts reading a URL into scheme, host, port and path and writing it back, plus the form
 * encoding and the query helper. Reading uppercases the scheme, fills a missing port from the
 * scheme and a missing path with a slash; a record is valid only with both a scheme and a host.
 */
#include "app/net/url_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using net::UrlParts;

TEST(UrlPartsTest, ParsesAndFormats) {
  const struct {
    std::string url;
    std::string scheme, host;
    uint16_t port;
    std::string path;
    int service;
    std::string formatted;  // empty: not valid
  } cases[] = {
      {"http://example.com/a/b?x=1", "HTTP", "example.com", 80, "/a/b?x=1", net::kServiceHttp,
       "HTTP://example.com:80/a/b?x=1"},
      {"https://h:8443", "HTTPS", "h", 8443, "/", net::kServiceHttp, "HTTPS://h:8443/"},
      {"Ftp://files.example/x", "FTP", "files.example", 21, "/x", net::kServiceFtp,
       "FTP://files.example:21/x"},
      {"gopher://h/", "GOPHER", "h", 0, "/", net::kServiceNone, "GOPHER://h/"},
      {"http://[::1]:8080/p", "HTTP", "[::1]", 8080, "/p", net::kServiceHttp,
       "HTTP://[::1]:8080/p"},
      {"http://[::1]/p", "HTTP", "[::1]", 80, "/p", net::kServiceHttp, "HTTP://[::1]:80/p"},
      {"http://h:8080abc/x", "HTTP", "h", 8080, "/x", net::kServiceHttp, "HTTP://h:8080/x"},
      {"http://h:99999/", "HTTP", "h", 0, "/", net::kServiceHttp, "HTTP://h/"},
      {"proxy.example:3128", "", "proxy.example", 3128, "/", net::kServiceNone, ""},
      {"http:///p", "HTTP", "", 80, "/p", net::kServiceHttp, ""},
      {"", "", "", 0, "/", net::kServiceNone, ""},
  };
  // HTTP and HTTPS both map to the HTTP service and FTP to its own; an unknown scheme such as
  // gopher gets port 0 and no service. A port of 99999 does not fit and becomes 0, while 8080abc
  // keeps its leading digits and drops the rest.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const UrlParts parts(c.url);
    EXPECT_EQ(c.scheme, parts.scheme());
    EXPECT_EQ(c.host, parts.host());
    EXPECT_EQ(c.port, parts.port());
    EXPECT_EQ(c.path, parts.path());
    EXPECT_EQ(c.service, parts.GetService());
    EXPECT_EQ(!c.formatted.empty(), parts.IsValid());
    EXPECT_EQ(c.formatted, parts.Format());
    // A formatted record reads back the same, but for a port of 0, which
    // the text leaves out and reading fills with the scheme's default.
    if (parts.IsValid() && parts.port() != 0) {
      EXPECT_EQ(parts, UrlParts(parts.Format()));
    }
  }
}

TEST(UrlPartsTest, ParseReplacesEveryPart) {
  UrlParts parts("https://first.example:444/one");
  // Reading again starts from nothing: the old scheme, port and path are not kept.
  parts.Parse("second.example");
  EXPECT_EQ("", parts.scheme());
  EXPECT_EQ("second.example", parts.host());
  EXPECT_EQ(0, parts.port());
  EXPECT_EQ("/", parts.path());
  EXPECT_NE(UrlParts("https://first.example:444/one"), parts);
}

TEST(FormUrlEncodeTest, KeepsOnlyLettersAndDigits) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"abcXYZ019", "abcXYZ019"},    {"a b\tc\nd", "a+b+c+d"},      {"-_.~", "%2D%5F%2E%7E"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"}, {std::string("\0", 1), "%00"}, {"", ""},
  };
  // Only ASCII letters and digits pass; space, tab and newline become plus, and every other byte,
  // even -_.~, becomes a percent sign and two uppercase hex digits.
  for (const auto& c : cases) {
    EXPECT_EQ(c.encoded, net::FormUrlEncode(c.text)) << c.text;
  }
}

TEST(SetQueryParameterTest, ReplacesOrAppends) {
  const struct {
    std::string url, name, value, result;
  } cases[] = {
      {"http://h/p", "k", "v 1", "http://h/p?k=v+1"},
      {"http://h/p?a=1", "k", "v", "http://h/p?a=1&k=v"},
      {"http://h/p?k=old&a=1", "k", "new", "http://h/p?k=new&a=1"},
      {"http://h/p?a=1&k=old", "k", "new", "http://h/p?a=1&k=new"},
      {"http://h/p?xk=1", "k", "v", "http://h/p?xk=1&k=v"},
      {"http://h/p?k=", "k", "\xE4\xB8\xAD", "http://h/p?k=%E4%B8%AD"},
  };
  for (const auto& c : cases) {
    // A name is matched whole, so xk is not k; a match keeps its place in the query, otherwise the
    // pair is appended after ? or &, and the value is form encoded.
    EXPECT_EQ(c.result, net::SetQueryParameter(c.url, c.name, c.value)) << c.url;
  }
}

}  // namespace
