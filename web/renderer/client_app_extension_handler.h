// The native side of the page's `app` object.
#pragma once

#include <string>
#include <vector>

#include "platform/cef/common/gobject_ref.h"
#include "platform/cef/renderer/cef_v8context.h"
#include "web/renderer/client_app_renderer.h"

class ClientAppExtensionHandler : public virtual CefBase {
 public:
  explicit ClientAppExtensionHandler(CefRefPtr<client_app> app);

  // Gives the document its `app` (unless it has one already, which is then
  // extended): sendMessage(name, arguments), setMessageCallback(name,
  // callback) and removeMessageCallback(name), each passing on exactly that
  // many arguments (undefined for those left out) to Execute.
  static void Install(CefRefPtr<CefV8Context> context, CefRefPtr<client_app> app);

  // Always true. An invalid call (or an unknown function) sets `exception`
  // to "Invalid method arguments", and the page's call throws it; nothing
  // is sent or stored then. `retval` stays empty (undefined) unless the
  // function answers something.
  bool Execute(const std::string& name, JSCValue* object, const std::vector<JSCValue*>& arguments,
               GObjectRef<JSCValue>& retval, std::string& exception);

 private:
  CefRefPtr<client_app> app_;

  IMPLEMENT_REFCOUNTING(ClientAppExtensionHandler);
};
