// The web process's side of this layer: what a renderer sub-process's start
// did, for the module WebKit loads into each of its web processes.
#pragma once

#include "platform/cef/common/cef_app.h"

typedef struct _WebKitWebExtension WebKitWebExtension;

// Called once, from the module's entry. Calls the application's
// OnRenderThreadCreated and OnWebKitInitialized, then hands it the process's
// pages (browsers), their documents' main-world contexts (made before any
// page script runs, and released when a document is replaced or its page
// goes), focus changes and messages from the browser process.
void CefRunRenderProcess(WebKitWebExtension* extension, CefRefPtr<CefApp> application);
