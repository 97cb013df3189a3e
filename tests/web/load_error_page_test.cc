/*
 * Checks the error page built for a failed load and the pieces around it: the fixed HTML template
 * filled by MakeLoadErrorPage, the EscapeHtml step that keeps the URL and error text from turning
 * into markup, which codes get a page at all, and how LoadErrorCode turns a WebKit or GLib error
 * domain and code into the integer shown in that page. The codes that ShowsLoadErrorPage refuses
 * are the ones LoadErrorCode gives for cancelled loads and unknown schemes.
 */
#include "web/load_error_page.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include <gtest/gtest.h>

#include "web/load_error_code.h"

namespace {

TEST(LoadErrorPageTest, NamesUrlTextAndCode) {
  // URL, text and code sit between fixed words, so empty inputs still give the whole template.
  EXPECT_EQ(MakeLoadErrorPage("http://example.com/a?b=1", "Could not connect", -102),
            "<html><body bgcolor=\"white\"><h2>Failed to load URL http://example.com/a?b=1"
            " with error Could not connect (-102).</h2></body></html>");
  // With an empty URL and empty text, two spaces are left where they would have stood.
  EXPECT_EQ(MakeLoadErrorPage("", "", -2),
            "<html><body bgcolor=\"white\"><h2>Failed to load URL  with error  (-2)."
            "</h2></body></html>");
}

// A failed URL is the page's or the network's text; shown as markup, a
// crafted one would run script under the failed URL's origin.
TEST(LoadErrorPageTest, UrlAndTextCannotBecomeMarkup) {
  // The URL already holds "&amp;", which must come out as "&amp;amp;": escaping runs once over the
  // raw text and is never skipped for something that looks escaped.
  const std::string page =
      MakeLoadErrorPage("http://x/\"><script>alert('u')</script>&amp;",
                        "<img src=x onerror=alert(1)> & 'quoted' \"text\"", -105);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  // Each of &, <, >, " and ' becomes its entity, while parentheses, equals signs and letters pass
  // as they are.
  EXPECT_NE(page.find("http://x/&quot;&gt;&lt;script&gt;alert(&#39;u&#39;)&lt;/script&gt;"
                      "&amp;amp;"),
            std::string::npos)
      << page;
  // The escaped text is followed at once by " (-105)", so the code is appended after the text.
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt; &amp; &#39;quoted&#39; "
                      "&quot;text&quot; (-105)"),
            std::string::npos)
      << page;
}

TEST(LoadErrorPageTest, EscapeKeepsEverythingElse) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // Non-ASCII UTF-8 passes byte for byte, since only the five ASCII characters are replaced.
  const Case cases[] = {
      {"", ""},
      {"plain text 123", "plain text 123"},
      {"&", "&amp;"},
      {"<>", "&lt;&gt;"},
      {"\"'", "&quot;&#39;"},
      {"网络错误 ü", "网络错误 ü"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapeHtml(c.text), c.escaped);
  }
  // The length of 3 keeps the embedded NUL inside the string, so EscapeHtml must carry on past it
  // and return all three bytes.
  const std::string with_zero("a\0b", 3);
  EXPECT_EQ(EscapeHtml(with_zero), with_zero);
}

TEST(LoadErrorPageTest, AbortedAndUnknownSchemeShowNothing) {
  // Only -3 and -302 suppress the page; 0 and the other codes shown all get one.
  for (int code : {-3, -302}) EXPECT_FALSE(ShowsLoadErrorPage(code)) << code;
  for (int code : {-2, -7, -102, -105, -6, 0}) EXPECT_TRUE(ShowsLoadErrorPage(code)) << code;
}

TEST(LoadErrorCodeTest, MapsWebKitAndGLibErrors) {
  struct Case {
    GQuark domain;
    int code;
    int expected;
  };
  // Cancellation from any of three domains gives -3. The last rows reuse a code from another
  // domain, an unknown quark and a zero domain, and all of them fall to -2, so the domain and the
  // code are matched together.
  const Case cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, -3},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, -3},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, -3},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, -302},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, -302},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, -105},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, -102},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, -7},
      // Everything else is a plain failure.
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, -2},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, -2},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, -2},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, -2},
      {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, -2},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, -2},
      // The same numbers in another domain mean something else.
      {G_IO_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, -2},
      {WEBKIT_NETWORK_ERROR, G_IO_ERROR_CONNECTION_REFUSED, -2},
      {g_quark_from_static_string("some-other-error"), G_IO_ERROR_TIMED_OUT, -2},
      {0, 0, -2},
  };
  for (const Case& c : cases) {
    // The trace spells out the domain and the code, so a failing row can be found among the ones
    // that give -2.
    SCOPED_TRACE(testing::Message() << g_quark_to_string(c.domain) << " " << c.code);
    EXPECT_EQ(LoadErrorCode(c.domain, c.code), c.expected);
  }
}

}  // namespace
