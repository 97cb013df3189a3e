/*
 * The one-argument factory builds a GET with no headers and no body; the full one also turns an
 * empty method into "GET".
 */
#include "platform/cef/common/cef_request.h"

CefRefPtr<CefRequest> CefRequest::Create(const std::string& url) {
  return Create(url, "GET", HeaderMap(), {});
}

CefRefPtr<CefRequest> CefRequest::Create(const std::string& url, const std::string& method,
                                         const HeaderMap& headers,
                                         const std::vector<CefPostDataElement>& post_data) {
  return new CefRequest(url, method.empty() ? "GET" : method, headers, post_data);
}
