/*
 * Tests the URL parser and the helpers that decide which schemes count as custom standard ones and
 * get rewritten before loading. The suite registers tbres once, in mixed case. Each case then
 * checks the canonical spec and split parts, a refusal that leaves the spec empty, or the rewrite
 * decision.
 */
#include "platform/cef/common/cef_url.h"

#include <string>

#include <gtest/gtest.h>

namespace {

class CefUrlTest : public ::testing::Test {
 protected:
  // Registered as "TBres", yet the cases use "tbres" and "TBRES", which shows that scheme matching
  // ignores case.
  static void SetUpTestSuite() { cef_internal::AddStandardScheme("TBres"); }
};

// The cases cover these rules: the first segment of a triple-slash URL becomes the host,
// backslashes turn into slashes, and a missing "//" is supplied. Dot segments, including
// percent-encoded ones, are removed and cannot climb above the root. Spaces and UTF-8 text are
// percent-escaped, outer whitespace is trimmed, and tabs and newlines are dropped. The host is
// lowered but the user info is not, and http's default port 80 is dropped.
TEST_F(CefUrlTest, StandardUrlsSplitIntoCanonicalParts) {
  const struct {
    const char* url;
    const char* canonical;
    const char* host;
    const char* path;
    const char* query;
  } cases[] = {
      {"tbres:///zip/index.html", "tbres://zip/index.html", "zip", "/index.html", ""},
      {"tbres://zip/index.html", "tbres://zip/index.html", "zip", "/index.html", ""},
      {"TBRES:\\\\ZIP\\img\\a.png", "tbres://zip/img/a.png", "zip", "/img/a.png", ""},
      {"tbres:zip/a.js", "tbres://zip/a.js", "zip", "/a.js", ""},
      {"tbres://zip", "tbres://zip/", "zip", "/", ""},
      {"tbres://zip/a/./b/../../c.css?x=1#top", "tbres://zip/c.css?x=1#top", "zip", "/c.css",
       "x=1"},
      {"tbres://zip/../../etc/passwd", "tbres://zip/etc/passwd", "zip", "/etc/passwd", ""},
      {"tbres://zip/a/%2e%2E/b.html", "tbres://zip/b.html", "zip", "/b.html", ""},
      {"tbres://zip/a/..", "tbres://zip/", "zip", "/", ""},
      {"tbres://zip/my page.html", "tbres://zip/my%20page.html", "zip", "/my%20page.html", ""},
      {"tbres://zip/回放.html", "tbres://zip/%E5%9B%9E%E6%94%BE.html", "zip",
       "/%E5%9B%9E%E6%94%BE.html", ""},
      {"  tbres://zip/a\t.html\n ", "tbres://zip/a.html", "zip", "/a.html", ""},
      {"http://User:pw@Example.COM:80/x", "http://User:pw@example.com/x", "example.com", "/x", ""},
      {"https://example.com:8443/", "https://example.com:8443/", "example.com", "/", ""},
      {"file:///tmp/a.txt", "file:///tmp/a.txt", "", "/tmp/a.txt", ""},
  };
  // ASSERT stops at the first case that fails to parse, and streaming the URL names that case.
  for (const auto& c : cases) {
    CefURLParts parts;
    ASSERT_TRUE(CefParseURL(c.url, parts)) << c.url;
    EXPECT_EQ(c.canonical, parts.spec) << c.url;
    EXPECT_EQ(c.host, parts.host) << c.url;
    EXPECT_EQ(c.path, parts.path) << c.url;
    EXPECT_EQ(c.query, parts.query) << c.url;
  }
}

TEST_F(CefUrlTest, PortsAndUserInfoAreKept) {
  CefURLParts parts;
  ASSERT_TRUE(CefParseURL("http://a:b@h:0080/p", parts));
  EXPECT_EQ("a", parts.username);
  EXPECT_EQ("b", parts.password);
  // 0080 is numerically 80, http's default, so the port reads as empty.
  EXPECT_EQ("", parts.port);  // the default port, spelt with zeros
  ASSERT_TRUE(CefParseURL("http://[::1]:2288/json", parts));
  // An IPv6 host keeps its brackets.
  EXPECT_EQ("[::1]", parts.host);
  EXPECT_EQ("2288", parts.port);
}

// For a scheme that is not standard, the path is the text after the colon up to any query; only
// the scheme is lowercased in the spec.
TEST_F(CefUrlTest, OtherSchemesKeepTheirText) {
  CefURLParts parts;
  ASSERT_TRUE(CefParseURL("about:blank", parts));
  EXPECT_EQ("about", parts.scheme);
  EXPECT_EQ("blank", parts.path);
  EXPECT_EQ("", parts.host);
  ASSERT_TRUE(CefParseURL("Data:text/html,x?y#z", parts));
  EXPECT_EQ("data:text/html,x?y#z", parts.spec);
  EXPECT_EQ("text/html,x", parts.path);
  EXPECT_EQ("y", parts.query);
}

TEST_F(CefUrlTest, MalformedUrlsAreRefused) {
  for (const char* url : {"", "index.html", ":x", "1tb://zip/", "tb res://zip/", "tbres:///",
                          "tbres://", "http://host:8x/", "http://[::1/", "http://a b/",
                          "http://<x>/", "http://a:b:80/", "http://::1/",
                          // a colon in the host, the port after it empty
                          "tbres:/:zip:61tbres:/:index.html", "http://a:b:/x"}) {
    CefURLParts parts;
    // A refused URL also leaves spec empty, so a caller cannot mistake it for a parsed one.
    EXPECT_FALSE(CefParseURL(url, parts)) << url;
    EXPECT_EQ("", parts.spec) << url;
  }
}

TEST_F(CefUrlTest, OnlyCustomStandardSchemesAreRewrittenForLoading) {
  EXPECT_EQ("tbres://zip/index.html",
            cef_internal::CanonicalizeCustomStandardURL("tbres:///zip/index.html"));
  // WebKit parses these itself; they are handed over as given.
  EXPECT_EQ("HTTP://Example.com/a/../b",
            cef_internal::CanonicalizeCustomStandardURL("HTTP://Example.com/a/../b"));
  EXPECT_EQ("about:blank", cef_internal::CanonicalizeCustomStandardURL("about:blank"));
  EXPECT_EQ("tbres:///", cef_internal::CanonicalizeCustomStandardURL("tbres:///"));
  EXPECT_TRUE(cef_internal::IsStandardScheme("HTTPS"));
  EXPECT_FALSE(cef_internal::IsCustomStandardScheme("https"));
  EXPECT_TRUE(cef_internal::IsCustomStandardScheme("tbres"));
}

}  // namespace
