// The "tbres" scheme of the pages: registered as a standard scheme, with a
// factory for the "zip" domain that answers nothing itself (each browser's
// client serves the pages; a request it leaves fails).
#pragma once

#include <string>
#include <vector>

#include "platform/cef/browser/cef_scheme.h"

namespace tamblin_schemes {

class ClientSchemeHandlerFactory : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                       const std::string& scheme_name,
                                       CefRefPtr<CefRequest> request) override;

 private:
  IMPLEMENT_REFCOUNTING(ClientSchemeHandlerFactory);
};

// Adds "tbres" to `cookieable_schemes` and registers it: standard, not
// local, not display-isolated.
void RegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar,
                           std::vector<std::string>& cookieable_schemes);

// Once, after start-up.
void RegisterSchemeHandlers();

// Whether `url` is a page of the bundle: only such pages may talk to native
// code.
bool IsBundlePage(const std::string& url);

}  // namespace tamblin_schemes
