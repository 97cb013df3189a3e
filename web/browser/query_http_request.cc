/*
 * Turns each HTTP query of a page into one CurlRequest, runs it synchronously with CurlDriver and
 * posts the result to the UI thread as the query's Success or Failure. Get, Post and PostFile only
 * fill the request; Run adds the shared limits, performs the transfer and decides the answer.
 */
#include "web/browser/query_http_request.h"

#include <utility>

#include "platform/base/utf_string_conversions.h"
#include "platform/cef/browser/cef_runnable.h"
#include "platform/cef/browser/cef_task.h"

namespace tb_query_binding {

curl_http_request::curl_http_request(CefRefPtr<CefMessageRouterBrowserSide::Callback> callback,
                                     long timeout_ms)
    : callback_(std::move(callback)), timeout_ms_(timeout_ms) {}

std::string curl_http_request::FailureText(long code) {
  return "网络错误，访问失败：[" + std::to_string(code) + "].\n";
}

void curl_http_request::Get(const std::string& url) {
  CurlRequest request;
  request.url = url;
  request.timeout_ms = timeout_ms_;
  Run(std::move(request), Wanted::kSuccessStatus);
}

void curl_http_request::Post(const std::string& url, const std::string& body) {
  CurlRequest request;
  request.url = url;
  request.verb = "POST";
  // Sent with its size: a body holding a zero byte arrives whole.
  request.body = body;
  request.timeout_ms = timeout_ms_;
  Run(std::move(request), Wanted::kSuccessStatus);
}

void curl_http_request::PostFile(const std::string& url, const std::string& /*unsent*/,
                                 const std::string& file_path) {
  CurlRequest request;
  request.url = url;
  request.verb = "POST";
  CurlFormPart uid;
  uid.name = "uid";
  uid.data = "plain";
  CurlFormPart file;
  file.name = "file";
  file.file_path = file_path;
  request.form = {std::move(uid), std::move(file)};
  // A large file over a slow link takes as long as it needs while it moves.
  request.low_speed_limit = kQueryUploadLowSpeedLimit;
  request.low_speed_time_ms = timeout_ms_;
  Run(std::move(request), Wanted::kStatus200);
}

void curl_http_request::Run(CurlRequest request, Wanted wanted) {
  request.max_body_bytes = kQueryAnswerMaxBytes;
  request.follow_redirects = true;

  CurlDriver driver;
  long code = CURLE_FAILED_INIT;
  // When Open fails, Perform is skipped and code stays CURLE_FAILED_INIT, which then becomes the
  // failure text.
  if (driver.Open(std::move(request))) code = driver.Perform();
  const long status = code == CURLE_OK ? driver.ResponseCode() : 0;
  const bool status_wanted =
      wanted == Wanted::kStatus200 ? status == 200 : status >= 200 && status < 300;
  // -1 marks a transfer that worked but got an unwanted status, apart from curl's own codes: a
  // 404, or a 201 for postFile, gives code -1 and then the text of FailureText(0).
  if (code == CURLE_OK && !status_wanted) code = -1;

  // Each posted task captures its own reference to the callback, not this object.
  CefRefPtr<CefMessageRouterBrowserSide::Callback> callback = callback_;
  if (code == CURLE_OK) {
    // Pages get text: bytes that are not UTF-8 arrive as U+FFFD.
    const std::string body = base::UTF16ToUTF8(base::UTF8ToUTF16(driver.TakeBody()));
    CefPostTask(TID_UI, NewCefRunnableFunction([callback, body] { callback->Success(body); }));
  } else {
    const std::string text = FailureText(code < 0 ? 0 : code);
    // Failures carry error code -1 whatever the transfer code was; that code appears only in the
    // text.
    CefPostTask(TID_UI, NewCefRunnableFunction([callback, text] { callback->Failure(-1, text); }));
  }
}

}  // namespace tb_query_binding
