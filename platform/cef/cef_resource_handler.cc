/*
 * Serves a response from a stream. CreateForData copies a byte buffer into a reader that hands it
 * out in order. GetResponse drains the handler's stream in 64 KiB chunks into one string and
 * reports the MIME type given at construction.
 */
#include "platform/cef/cef_resource_handler.h"

#include <algorithm>
#include <cstring>

namespace {

class DataStreamReader : public CefStreamReader {
 public:
  DataStreamReader(const void* data, size_t size) : data_(static_cast<const char*>(data), size) {}

  size_t Read(void* ptr, size_t size, size_t n) override {
    if (size == 0) return 0;
    // Only whole items are read. With 10 bytes left and size 4, two items (8 bytes) come out and
    // the last 2 stay unread.
    const size_t items = std::min(n, (data_.size() - offset_) / size);
    std::memcpy(ptr, data_.data() + offset_, items * size);
    offset_ += items * size;
    return items;
  }
  bool Eof() override { return offset_ >= data_.size(); }

 private:
  const std::string data_;
  size_t offset_ = 0;

  IMPLEMENT_REFCOUNTING(DataStreamReader);
};

}  // namespace

CefRefPtr<CefStreamReader> CefStreamReader::CreateForData(const void* data, size_t size) {
  // A null buffer is refused only when it claims a non-zero size.
  if (!data && size > 0) return nullptr;
  return new DataStreamReader(data, size);
}

CefStreamResourceHandler::CefStreamResourceHandler(const std::string& mime_type,
                                                   CefRefPtr<CefStreamReader> stream)
    : mime_type_(mime_type), stream_(stream) {}

bool CefStreamResourceHandler::GetResponse(std::string& data, std::string& mime_type) {
  if (!stream_) return false;
  data.clear();
  char buffer[64 * 1024];
  for (;;) {
    // Items of one byte let every remaining byte come out. A read of zero is taken as the end of
    // the stream.
    const size_t read = stream_->Read(buffer, 1, sizeof(buffer));
    if (read == 0) break;
    data.append(buffer, read);
  }
  mime_type = mime_type_;
  return true;
}
