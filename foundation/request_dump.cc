/*
 * Builds the dump in a local string and assigns it to the caller's string only at the end.
 */
#include "foundation/request_dump.h"

void FormatRequestDump(CefRefPtr<CefRequest> request, std::string& text) {
  std::string dump = "URL: " + request->GetURL() + "\nMethod: " + request->GetMethod();
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  if (!headers.empty()) {
    dump += "\nHeaders:";
    for (const auto& [name, value] : headers) dump += "\n\t" + name + ": " + value;
  }
  const std::vector<CefPostDataElement>& post_data = request->GetPostData();
  if (!post_data.empty()) {
    dump += "\nPost Data:";
    for (const CefPostDataElement& element : post_data) {
      // Elements of any other type add no line, though the "Post Data:" heading still appears.
      if (element.type == CefPostDataElement::PDE_TYPE_BYTES) {
        dump += "\n\tBytes: " + (element.bytes.empty() ? std::string("(empty)") : element.bytes);
      } else if (element.type == CefPostDataElement::PDE_TYPE_FILE) {
        dump += "\n\tFile: " + element.file_name;
      }
    }
  }
  text = std::move(dump);
}
