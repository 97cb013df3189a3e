// A request of the embedding from what WebKit tells of one. For the two
// process sides, which both see WebKit's requests (libsoup's headers); the
// shared library itself links no libsoup.
#pragma once

#include <libsoup/soup.h>

#include <string>

#include "platform/cef/common/cef_request.h"

// `method` and `headers` may be null (none given).
inline CefRefPtr<CefRequest> CefRequestFromWebKit(const std::string& url, const char* method,
                                                  SoupMessageHeaders* headers) {
  CefRequest::HeaderMap map;
  if (headers != nullptr) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<CefRequest::HeaderMap*>(data)->emplace(name, value);
        },
        &map);
  }
  return CefRequest::Create(url, method ? method : "", map, {});
}
