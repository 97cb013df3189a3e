#include "foundation/zelvo/wininet_helper.h"

#include <memory>
#include <string>

#include "foundation/curl_driver.h"
#include "foundation/zelvo/memorymapfile.h"
#include "foundation/zelvo/string_utils.h"
#include "platform/base/logging.h"

namespace zelvo {

const char WininetHelper::kUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/30.0.1599.14 Safari/537.360";

namespace {

// Where a response body goes: the file, created once the response turns out
// to be the one wanted, or else the text.
struct BodySink {
  const CurlDriver* driver = nullptr;
  const std::string* file_path = nullptr;
  memorymapfile file;
  std::string text;
  uint64_t total = 0;

  bool OpenFile() { return file.valid() || file.create(*file_path); }

  size_t Take(const char* data, size_t size) {
    const long status = driver->ResponseCode();
    // A redirect's body is only skipped; any other answer but 200 ends the
    // transfer, since its body would be thrown away anyway.
    if (status >= 300 && status < 400) return size;
    if (status != 200) return 0;
    if (file_path) {
      if (!OpenFile()) return 0;
      const char* at = data;
      size_t left = size;
      while (left > 0) {
        const uint32_t piece = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
        if (file.append(at, piece) != piece) return 0;
        at += piece;
        left -= piece;
      }
    } else {
      text.append(data, size);
    }
    total += size;
    return size;
  }
};

}  // namespace

bool WininetHelper::AreHeaderNamesValid(const HeaderMap& headers) {
  for (const auto& header : headers) {
    if (header.first.empty()) return false;
    for (char c : header.first) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte > 0x7F || byte == '"') return false;
    }
  }
  return true;
}

bool WininetHelper::AreHeaderValuesValid(const HeaderMap& headers) {
  for (const auto& header : headers) {
    if (header.second.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
  }
  return true;
}

bool WininetHelper::HttpGet(const std::string& url, const std::string* file_path, std::string* body,
                            const HeaderMap* headers, int* status, int timeout_ms) {
  if (headers && (!AreHeaderNamesValid(*headers) || !AreHeaderValuesValid(*headers))) {
    return false;
  }
  return Exchange(url, nullptr, headers, file_path, body, status, timeout_ms);
}

bool WininetHelper::HttpGetWithRetry(const std::string& url, const std::string* file_path,
                                     std::string* body, const HeaderMap* headers, int* status,
                                     int timeout_ms) {
  if (HttpGet(url, file_path, body, headers, status, timeout_ms)) return true;
  return HttpGet(url, file_path, body, headers, status, timeout_ms);
}

bool WininetHelper::Exchange(const std::string& url, std::string* request_body,
                             const HeaderMap* headers, const std::string* file_path,
                             std::string* body, int* status, int timeout_ms) {
  const URIComponents parts(url);
  if (parts.invalid()) return false;

  // The request names the path and query as the URL wrote them, with only
  // spaces and bytes above 0x7F escaped; credentials and the fragment stay
  // behind.
  const std::string target = parts.scheme() + "://" + parts.host() + ":" +
                             std::to_string(parts.port()) + UrlEscape(parts.ObjectName());

  CurlRequest request;
  request.url = target;
  request.http_1_0 = true;
  request.user_agent = kUserAgent;
  if (headers) {
    for (const auto& header : *headers) {
      request.header_lines.push_back(CurlHeaderLine(header.first, header.second, ":"));
    }
  }
  // Always a GET, a body included: the upload's receiving end has only ever
  // been sent its form that way.
  if (request_body) request.body = std::move(*request_body);
  // A negative time-out sets no bound, as 0 does; nothing fails there, so
  // nothing is logged.
  if (timeout_ms > 0) {
    request.connect_timeout_ms = timeout_ms;
    request.stall_timeout_ms = timeout_ms;
    // A byte now and then would keep every wait short and the transfer
    // going for ever.
    request.low_speed_limit = kLowSpeedLimit;
    request.low_speed_time_ms = timeout_ms;
  }
  request.max_body_bytes = kMaxBodyBytes;

  CurlDriver driver;
  BodySink sink;
  sink.driver = &driver;
  sink.file_path = file_path;
  request.on_body = [&sink](const char* data, size_t size) {
    return sink.Take(data, size) == size;
  };
  if (!driver.Open(std::move(request))) return false;
  const CURLcode result = driver.Perform();

  const long code = driver.ResponseCode();
  if (code != 0 && status) *status = static_cast<int>(code);
  if (result != CURLE_OK || code != 200) return false;
  // An empty body still makes its (empty) file.
  if (file_path && !sink.OpenFile()) return false;
  const int64_t length = driver.ContentLength();
  if (length >= 0 && static_cast<uint64_t>(length) != sink.total) return false;
  if (body) body->swap(sink.text);
  return true;
}

}  // namespace zelvo
