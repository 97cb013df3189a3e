#include "web/browser/popup_policy.h"

#include <glib.h>

#include "foundation/open_url.h"

bool MayOpenOutside(const std::string& url) {
  // Interned and lower-cased; null when the text does not begin with a
  // scheme at all.
  const char* scheme = g_uri_peek_scheme(url.c_str());
  if (scheme == nullptr || url.find('\0') != std::string::npos) return false;
  const std::string name = scheme;
  return name == "http" || name == "https" || name == "mailto";
}

bool OpenRequestedWindowOutside(const std::string& url) {
  if (!MayOpenOutside(url)) return false;
  OpenUrl(url);
  return true;
}
