// A request for a page resource: the browser process hands one to the
// scheme handlers, the web process to the navigation hook.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/cef/common/cef_base.h"

// One piece of a request body.
struct CefPostDataElement {
  enum Type { PDE_TYPE_EMPTY, PDE_TYPE_BYTES, PDE_TYPE_FILE };
  Type type = PDE_TYPE_EMPTY;
  std::string bytes;      // PDE_TYPE_BYTES
  std::string file_name;  // PDE_TYPE_FILE
};

class CefRequest : public virtual CefBase {
 public:
  // Header names to values, a name as often as it was sent.
  typedef std::multimap<std::string, std::string> HeaderMap;

  static CefRefPtr<CefRequest> Create(const std::string& url);
  // The embedding fills in the URL, the method and the headers; it passes
  // no request body on (what it serves goes by the URL alone), so
  // `post_data` is for requests built by hand.
  static CefRefPtr<CefRequest> Create(const std::string& url, const std::string& method,
                                      const HeaderMap& headers,
                                      const std::vector<CefPostDataElement>& post_data);
  // Canonical when the scheme is standard ("tbres://zip/index.html" for a
  // page that asked for "tbres:///zip/index.html").
  const std::string& GetURL() const { return url_; }
  // "GET" unless the request said otherwise.
  const std::string& GetMethod() const { return method_; }
  void GetHeaderMap(HeaderMap& headers) const { headers = headers_; }
  // Empty when the request has no body.
  const std::vector<CefPostDataElement>& GetPostData() const { return post_data_; }

 private:
  CefRequest(const std::string& url, const std::string& method, const HeaderMap& headers,
             const std::vector<CefPostDataElement>& post_data)
      : url_(url), method_(method), headers_(headers), post_data_(post_data) {}
  const std::string url_;
  const std::string method_;
  const HeaderMap headers_;
  const std::vector<CefPostDataElement> post_data_;

  IMPLEMENT_REFCOUNTING(CefRequest);
};
