// The URLs the pages ask for: canonical parts, and which page member a
// "tbres://" request names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/cef/common/cef_url.h"
#include "web/browser/page_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    cef_internal::AddStandardScheme("tbres");
    return true;
  }();
  (void)registered;

  const std::string url(reinterpret_cast<const char*>(data), size);
  CefURLParts parts;
  if (CefParseURL(url, parts)) {
    // The canonical form is a fixed point: parsed again it stays itself.
    CefURLParts again;
    if (!CefParseURL(parts.spec, again) || again.spec != parts.spec) std::abort();
  }
  cef_internal::CanonicalizeCustomStandardURL(url);

  if (const auto request = ParsePageRequest(url)) {
    if (request->entry_name.find('.') == std::string::npos || request->mime_type.empty()) {
      std::abort();
    }
  }
  return 0;
}
