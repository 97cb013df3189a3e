/*
 * Registers the tbres scheme, installs a handler factory for its zip domain, and tells bundle
 * pages apart by their scheme.
 */
#include "web/browser/tamblin_schemes.h"

#include "platform/cef/common/cef_url.h"

namespace tamblin_schemes {

namespace {
constexpr char kScheme[] = "tbres";
constexpr char kBundleDomain[] = "zip";
}  // namespace

CefRefPtr<CefResourceHandler> ClientSchemeHandlerFactory::Create(CefRefPtr<CefBrowser>,
                                                                 CefRefPtr<CefFrame>,
                                                                 const std::string&,
                                                                 CefRefPtr<CefRequest>) {
  return nullptr;
}

void RegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar,
                           std::vector<std::string>& cookieable_schemes) {
  cookieable_schemes.push_back(kScheme);
  registrar->AddCustomScheme(kScheme, true, false, false);
}

void RegisterSchemeHandlers() {
  // The factory is bound to the zip domain only, and the handler it returns for any request is
  // null.
  CefRegisterSchemeHandlerFactory(kScheme, kBundleDomain, new ClientSchemeHandlerFactory());
}

bool IsBundlePage(const std::string& url) {
  CefURLParts parts;
  // Only the scheme is compared, so a tbres URL of any domain counts, and a URL that does not
  // parse never does.
  return CefParseURL(url, parts) && parts.scheme == kScheme;
}

}  // namespace tamblin_schemes
