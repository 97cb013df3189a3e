#include "platform/cef/common/cef_request_webkit.h"

#include <gtest/gtest.h>

namespace {

// What WebKit says of a request reaches the embedding's request whole; what
// it leaves out reads as a GET without headers.
TEST(CefRequestFromWebKitTest, CarriesTheMethodAndEveryHeader) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
  soup_message_headers_append(headers, "Accept", "text/html");
  soup_message_headers_append(headers, "X-Twice", "1");
  soup_message_headers_append(headers, "X-Twice", "2");
  CefRefPtr<CefRequest> request = CefRequestFromWebKit("http://h/form", "POST", headers);
  soup_message_headers_unref(headers);
  EXPECT_EQ("http://h/form", request->GetURL());
  EXPECT_EQ("POST", request->GetMethod());
  CefRequest::HeaderMap map;
  request->GetHeaderMap(map);
  const CefRequest::HeaderMap expected = {
      {"Accept", "text/html"}, {"X-Twice", "1"}, {"X-Twice", "2"}};
  EXPECT_EQ(expected, map);
  EXPECT_TRUE(request->GetPostData().empty());

  CefRefPtr<CefRequest> bare = CefRequestFromWebKit("tbres://zip/a.html", nullptr, nullptr);
  EXPECT_EQ("GET", bare->GetMethod());
  bare->GetHeaderMap(map);
  EXPECT_TRUE(map.empty());
}

}  // namespace
