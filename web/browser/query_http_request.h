// The page's HTTP queries ("getUrl", "postUrl", "postFile"): one transfer
// each, run on a network thread, and answered on the UI thread.
#pragma once

#include <string>

#include "foundation/curl_driver.h"
#include "platform/cef/common/cef_base.h"
#include "platform/cef/browser/cef_message_router.h"

namespace tb_query_binding {

// The whole transfer, redirects included; a file's post is instead ended by
// moving fewer than kQueryUploadLowSpeedLimit bytes a second over a span
// this long.
constexpr long kQueryTransferTimeoutMs = 30000;
constexpr long kQueryUploadLowSpeedLimit = 1024;
// A page's answer is a document for a script, never a download.
constexpr uint64_t kQueryAnswerMaxBytes = 4 * 1024 * 1024;
// The failure text of a transfer a page that handles secrets asked of an
// address other than https: nothing was sent.
constexpr char kQueryInsecureRefused[] = "地址未使用加密连接，未发送。";

class curl_http_request : public virtual CefBase {
 public:
  curl_http_request(CefRefPtr<CefMessageRouterBrowserSide::Callback> callback,
                    long timeout_ms = kQueryTransferTimeoutMs);

  // Each runs the transfer on the calling thread, then posts the answer.
  // "getUrl" and "postUrl" succeed with the body of a 2xx answer, "postFile"
  // only with status 200; an error page is no answer a page could tell from
  // the real one.
  void Get(const std::string& url);
  void Post(const std::string& url, const std::string& body);
  // A multipart form of "uid"="plain" and the file as "file". `unsent` is
  // read from the page but, as ever, not sent.
  void PostFile(const std::string& url, const std::string& unsent, const std::string& file_path);

  // The failure text of a transfer that ended with `code` (0 for a
  // "postFile" answered with a status other than 200).
  static std::string FailureText(long code);

 private:
  enum class Wanted { kSuccessStatus, kStatus200 };
  void Run(CurlRequest request, Wanted wanted);

  CefRefPtr<CefMessageRouterBrowserSide::Callback> callback_;
  const long timeout_ms_;

  IMPLEMENT_REFCOUNTING(curl_http_request);
};

}  // namespace tb_query_binding
