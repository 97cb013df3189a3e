// The one web context of the browser process and the settings every view
// shares; both exist from CefInitialize to CefShutdown.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitSettings WebKitSettings;

namespace cef_internal {

// Null outside CefInitialize .. CefShutdown. UI thread only.
WebKitWebContext* GetWebContext();
WebKitSettings* GetWebSettings();

}  // namespace cef_internal
