/*
 * Defines CefRequest::Create, which builds a new request from a URL.
 */
#include "platform/cef/browser/cef_client.h"

CefRefPtr<CefRequest> CefRequest::Create(const std::string& url) { return new CefRequest(url); }
