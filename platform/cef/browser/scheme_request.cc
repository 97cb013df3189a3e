/*
 * Serves WebKit's custom-scheme requests in two hops. HandleSchemeRequest runs on the UI thread:
 * it refs the request, parses its URL, builds a CefRequest and posts Serve to the IO thread. Serve
 * finds a resource handler and reads its whole response, then posts Finish back to the UI thread.
 * Finish hands WebKit either the bytes or a not-found error and drops the reference taken at the
 * start.
 */
#include "platform/cef/browser/scheme_request.h"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/cef/browser/browser_impl.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_scheme.h"
#include "platform/cef/browser/cef_task.h"
#include "platform/cef/common/cef_request_webkit.h"
#include "platform/cef/common/cef_url.h"

namespace {

// UI thread; drops our reference to the request.
void Finish(WebKitURISchemeRequest* request, bool found, const std::string& data,
            const std::string& mime_type) {
  // The whole body is held in memory: the GBytes copies data, and its size gives the response
  // length.
  if (found) {
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(data.size()));
    if (!mime_type.empty())
      webkit_uri_scheme_response_set_content_type(response, mime_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  } else {
    // An unknown view, an unparsable URL, no handler, or a GetResponse that returns false all end
    // here as G_IO_ERROR_NOT_FOUND.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such resource");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
  g_object_unref(request);
}

// IO thread.
void Serve(WebKitURISchemeRequest* request, CefRefPtr<BrowserImpl> browser,
           CefRefPtr<CefRequest> cef_request, const std::string& scheme, const std::string& host) {
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  CefRefPtr<CefResourceHandler> handler;
  CefRefPtr<CefClient> client = browser->client();
  // A client with no request handler, or a handler that returns null, falls through to the factory
  // registered for the scheme and host.
  CefRefPtr<CefRequestHandler> request_handler = client ? client->GetRequestHandler() : nullptr;
  if (request_handler)
    handler = request_handler->GetResourceHandler(browser.get(), frame, cef_request);
  if (!handler) {
    CefRefPtr<CefSchemeHandlerFactory> factory =
        cef_internal::FindSchemeHandlerFactory(scheme, host);
    if (factory) handler = factory->Create(browser.get(), frame, scheme, cef_request);
  }
  std::string data;
  std::string mime_type;
  // Found only when a handler exists and its GetResponse returns true; data and mime_type are
  // copied into the posted lambda.
  const bool found = handler && handler->GetResponse(data, mime_type);
  // WebKit objects (and the browser's last reference) go back to the UI thread.
  CefPostTask(TID_UI, NewCefRunnableFunction([request, found, data, mime_type, browser] {
                Finish(request, found, data, mime_type);
              }));
}

}  // namespace

namespace cef_internal {

void HandleSchemeRequest(WebKitURISchemeRequest* request, void* /*unused*/) {
  CefURLParts parts;
  CefRefPtr<BrowserImpl> browser =
      BrowserImpl::FromView(webkit_uri_scheme_request_get_web_view(request));
  // The reference is taken before any check, so Finish's unref balances it on every path,
  // including the early failure.
  g_object_ref(request);
  if (!browser || !CefParseURL(webkit_uri_scheme_request_get_uri(request), parts)) {
    Finish(request, false, std::string(), std::string());
    return;
  }
  CefRefPtr<CefRequest> cef_request =
      CefRequestFromWebKit(parts.spec, webkit_uri_scheme_request_get_http_method(request),
                           webkit_uri_scheme_request_get_http_headers(request));
  CefPostTask(TID_IO, NewCefRunnableFunction(&Serve, request, browser, cef_request, parts.scheme,
                                             parts.host));
}

}  // namespace cef_internal
