// The module WebKit loads into each of its web processes: it plays the
// render sub-process, with the same application object as the client.
#include <webkit2/webkit-web-extension.h>

#include "platform/cef/renderer/cef_render_process.h"
#include "web/renderer/client_app_renderer.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* /*user_data*/) {
  // One application object for the life of the process.
  CefRefPtr<client_app> app = new client_app();
  CefRunRenderProcess(extension, app.get());
}
