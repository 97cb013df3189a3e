// Custom schemes: their registration, and the factories that answer their
// requests when the browser's client does not.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"
#include "platform/cef/common/cef_browser.h"
#include "platform/cef/browser/cef_client.h"
#include "platform/cef/browser/cef_resource_handler.h"

class CefSchemeRegistrar : public virtual CefBase {
 public:
  // A standard scheme's URLs are parsed and loaded as "scheme://host/path".
  // Local and display-isolated are WebKit's defaults for a custom scheme and
  // are not changed. False for an empty name, a name WebKit handles itself,
  // or one already added.
  virtual bool AddCustomScheme(const std::string& scheme_name, bool is_standard, bool is_local,
                               bool is_display_isolated) = 0;
};

class CefSchemeHandlerFactory : public virtual CefBase {
 public:
  // On the IO thread; none fails the request.
  virtual CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser,
                                               CefRefPtr<CefFrame> frame,
                                               const std::string& scheme_name,
                                               CefRefPtr<CefRequest> request) = 0;
};

// For requests of `scheme_name` whose host is `domain_name` (any host when
// empty); replaces an earlier factory of the same pair, and a null factory
// removes it. The lookup takes the exact host first, then the catch-all.
bool CefRegisterSchemeHandlerFactory(const std::string& scheme_name, const std::string& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory);
bool CefClearSchemeHandlerFactories();

namespace cef_internal {

// The factory registered for the scheme and host of a canonical URL.
CefRefPtr<CefSchemeHandlerFactory> FindSchemeHandlerFactory(const std::string& scheme,
                                                            const std::string& host);

}  // namespace cef_internal
