/*
 * Checks FormatRequestDump against a table of requests built with CefRequest::Create, each paired
 * with the exact text the dump must hold afterwards.
 */
#include "foundation/request_dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RequestDumpTest, NamesTheUrlMethodHeadersAndBody) {
  using Element = CefPostDataElement;
  struct Case {
    const char* what;
    CefRefPtr<CefRequest> request;
    std::string dump;
  };
  // The expected texts show the format: headers sorted by name with a repeated name kept in its
  // given order, bytes written raw with an embedded NUL kept, empty bytes shown as "(empty)", and
  // a PDE_TYPE_EMPTY piece leaving no line at all.
  const Case cases[] = {
      {"a bare request", CefRequest::Create("tbres://zip/index.html"),
       "URL: tbres://zip/index.html\nMethod: GET"},
      {"headers in name order, a repeated one twice, no body",
       CefRequest::Create("http://h/a?b=1", "HEAD",
                          {{"X-Two", "2"}, {"Accept", "*/*"}, {"X-Two", "3"}}, {}),
       "URL: http://h/a?b=1\nMethod: HEAD\nHeaders:\n\tAccept: */*\n\tX-Two: 2\n\tX-Two: 3"},
      {"every kind of body piece",
       CefRequest::Create("http://h/post", "POST", {{"Content-Type", "text/plain"}},
                          {{Element::PDE_TYPE_BYTES, std::string("a\0b", 3), ""},
                           {Element::PDE_TYPE_BYTES, "", ""},
                           {Element::PDE_TYPE_FILE, "", "/tmp/up load.bin"},
                           {Element::PDE_TYPE_EMPTY, "", ""}}),
       "URL: http://h/post\nMethod: POST\nHeaders:\n\tContent-Type: text/plain\nPost Data:"
       "\n\tBytes: a" +
           std::string(1, '\0') + "b\n\tBytes: (empty)\n\tFile: /tmp/up load.bin"},
  };
  for (const Case& c : cases) {
    // Starts with other text so the comparison proves the dump replaces what the string held
    // instead of appending to it.
    std::string text = "what was here before";
    FormatRequestDump(c.request, text);
    EXPECT_EQ(c.dump, text) << c.what;
  }
}

}  // namespace
