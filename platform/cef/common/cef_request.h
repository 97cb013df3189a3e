// A request for a page resource: the browser process hands one to the
// scheme handlers, the web process to the navigation hook.
#pragma once

#include <string>

#include "platform/cef/common/cef_base.h"

class CefRequest : public virtual CefBase {
 public:
  static CefRefPtr<CefRequest> Create(const std::string& url);
  // Canonical when the scheme is standard ("tbres://zip/index.html" for a
  // page that asked for "tbres:///zip/index.html").
  const std::string& GetURL() const { return url_; }

 private:
  explicit CefRequest(const std::string& url) : url_(url) {}
  const std::string url_;

  IMPLEMENT_REFCOUNTING(CefRequest);
};
