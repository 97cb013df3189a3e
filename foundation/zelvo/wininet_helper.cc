#include "foundation/zelvo/wininet_helper.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "foundation/zelvo/memorymapfile.h"
#include "foundation/zelvo/string_utils.h"
#include "foundation/zelvo/wininet_transfer.h"
#include "platform/base/logging.h"

namespace zelvo {

const char WininetHelper::kUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/30.0.1599.14 Safari/537.360";

namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// Where a response body goes: the file, created once the response turns out
// to be the one wanted, or else the text.
struct BodySink {
  CURL* easy = nullptr;
  const std::string* file_path = nullptr;
  memorymapfile file;
  std::string text;
  uint64_t total = 0;

  bool OpenFile() { return file.valid() || file.create(*file_path); }

  size_t Take(const char* data, size_t size) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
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

  static size_t OnWrite(char* data, size_t size, size_t count, void* self) {
    return static_cast<BodySink*>(self)->Take(data, size * count);
  }
};

// libcurl reads "Name:" as "drop that header" and needs "Name;" to send an
// empty value.
std::string HeaderLine(const std::string& name, const std::string& value) {
  return value.empty() ? name + ";" : name + ":" + value;
}

bool AppendHeader(HeaderList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) return false;
  list.release();
  list.reset(grown);
  return true;
}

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

bool WininetHelper::Exchange(const std::string& url, const std::string* post_body,
                             const HeaderMap* headers, const std::string* file_path,
                             std::string* body, int* status, int timeout_ms) {
  const URIComponents parts(url);
  if (parts.invalid()) return false;

  // The request names the path and query as the URL wrote them, with only
  // spaces and bytes above 0x7F escaped; credentials and the fragment stay
  // behind.
  const std::string target = parts.scheme() + "://" + parts.host() + ":" +
                             std::to_string(parts.port()) + UrlEscape(parts.ObjectName());

  EasyHandle easy(curl_easy_init());
  if (!easy) return false;
  CURL* handle = easy.get();
  HeaderList header_list;
  if (headers) {
    for (const auto& header : *headers) {
      if (!AppendHeader(header_list, HeaderLine(header.first, header.second))) return false;
    }
  }

  bool configured = SetRequestUrl(handle, target) &&
                    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION,
                                     static_cast<long>(CURL_HTTP_VERSION_1_0)) == CURLE_OK &&
                    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent) == CURLE_OK &&
                    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get()) == CURLE_OK;
  if (configured && post_body) {
    configured = curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                                  static_cast<curl_off_t>(post_body->size())) == CURLE_OK &&
                 curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post_body->data()) == CURLE_OK;
  }
  if (!configured) return false;

  long stall_limit_ms = 0;
  if (timeout_ms != 0) {
    if (timeout_ms < 0 || curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                                           static_cast<long>(timeout_ms)) != CURLE_OK) {
      LOG(INFO) << "Could not unset send timeout, continuing...";
    }
    if (timeout_ms < 0) {
      LOG(INFO) << "Could not unset receive timeout, continuing...";
    } else {
      stall_limit_ms = timeout_ms;
    }
  }

  BodySink sink;
  sink.easy = handle;
  sink.file_path = file_path;
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &BodySink::OnWrite);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);

  CurlTransfer transfer;
  if (!transfer.Start(handle, stall_limit_ms)) return false;
  const CURLcode result = transfer.Run();

  long code = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  if (code != 0 && status) *status = static_cast<int>(code);
  if (result != CURLE_OK || code != 200) return false;
  // An empty body still makes its (empty) file.
  if (file_path && !sink.OpenFile()) return false;
  curl_off_t length = -1;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0 && static_cast<uint64_t>(length) != sink.total) {
    return false;
  }
  if (body) body->swap(sink.text);
  return true;
}

}  // namespace zelvo
