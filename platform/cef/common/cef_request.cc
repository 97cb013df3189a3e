#include "platform/cef/common/cef_request.h"

CefRefPtr<CefRequest> CefRequest::Create(const std::string& url) { return new CefRequest(url); }
