// The answer to a request of a custom scheme: a MIME type and a stream of
// bytes.
#pragma once

#include <cstddef>
#include <string>

#include "platform/cef/common/cef_base.h"

class CefStreamReader : public virtual CefBase {
 public:
  // A reader over a private copy of the bytes.
  static CefRefPtr<CefStreamReader> CreateForData(const void* data, size_t size);

  // Reads up to n items of `size` bytes; answers the number of whole items.
  virtual size_t Read(void* ptr, size_t size, size_t n) = 0;
  virtual bool Eof() = 0;
};

class CefResourceHandler : public virtual CefBase {
 public:
  // The whole response; false when there is none to give (the request then
  // fails). Called once, on the IO thread.
  virtual bool GetResponse(std::string& data, std::string& mime_type) = 0;
};

class CefStreamResourceHandler : public CefResourceHandler {
 public:
  CefStreamResourceHandler(const std::string& mime_type, CefRefPtr<CefStreamReader> stream);

  // The stream's bytes to its end; false without a stream.
  bool GetResponse(std::string& data, std::string& mime_type) override;

 private:
  const std::string mime_type_;
  CefRefPtr<CefStreamReader> stream_;

  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};
