// WebKit's requests for the pages of a registered custom scheme: answered
// by the browser's client (GetResourceHandler), else by the factory
// registered for the scheme and host, else failed.
#pragma once

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace cef_internal {

// The scheme callback given to WebKit (UI thread). The URL is parsed here,
// with the standard-scheme rules when the scheme is standard; the answer is
// looked up on the IO thread and handed back to WebKit on the UI thread.
void HandleSchemeRequest(WebKitURISchemeRequest* request, void* unused);

}  // namespace cef_internal
