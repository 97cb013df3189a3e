// The download client's multipart/form-data upload of one file.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/zelvo/memorymapfile.h"
#include "foundation/zelvo/wininet_helper.h"

namespace zelvo {

// Builds the boundary from 27 dashes and 16 uppercase hex digits, 8 from each of two rand() calls,
// so it is always 43 characters; the values 0x1A and 0xFF give "000001A000000FF" after the dashes.
std::string WininetHelper::MakeMultipartBoundary() {
  char numbers[17];
  std::snprintf(numbers, sizeof numbers, "%08X%08X", static_cast<unsigned>(std::rand()),
                static_cast<unsigned>(std::rand()));
  return std::string(27, '-') + numbers;
}

std::string WininetHelper::MultipartContentTypeHeader(const std::string& boundary) {
  return "Content-Type: multipart/form-data; boundary=" + boundary;
}

// A file that cannot be read and an empty file both give an empty vector, which BuildMultipartBody
// refuses.
std::vector<char> WininetHelper::ReadFileBytes(const std::string& path) {
  std::string content;
  if (!ReadWholeFile(path, content)) return {};
  return std::vector<char>(content.begin(), content.end());
}

bool WininetHelper::BuildMultipartBody(const std::string& file_path, const std::string& file_field,
                                       const HeaderMap& fields, const std::string& boundary,
                                       std::string* body) {
  const std::vector<char> bytes = ReadFileBytes(file_path);
  if (bytes.empty() || boundary.empty() || !body) return false;
  // The path is the part's quoted file name: a quote or a line break in it
  // would end the name or the header early.
  if (file_path.empty() || file_path.find_first_of("\"\r\n") != std::string::npos) return false;

  std::string built;
  // Each plain field becomes its own part, ahead of the file part. Their names were checked by
  // HttpUploadFile through AreHeaderNamesValid; the values go in as written.
  for (const auto& field : fields) {
    built += "--" + boundary + "\r\n";
    built += "Content-Disposition: form-data; name=\"" + field.first + "\"\r\n\r\n";
    built += field.second + "\r\n";
  }
  // The file part comes last and carries the whole path as given, not just its last component, as
  // the file name.
  built += "--" + boundary + "\r\n";
  built += "Content-Disposition: form-data; name=\"" + file_field + "\"; filename=\"" + file_path +
           "\"\r\n";
  built += "Content-Type: application/octet-stream\r\n";
  built += "\r\n";
  // Appending with an explicit size copies zero bytes in the file as well.
  built.append(bytes.data(), bytes.size());
  built += "\r\n";
  built += "--" + boundary + "--\r\n";
  // The swap happens only here, so every earlier false return leaves *body as it was.
  body->swap(built);
  return true;
}

bool WininetHelper::HttpUploadFile(const std::string& url, const std::string& file_path,
                                   const std::string& file_field, const HeaderMap* fields,
                                   std::string* body, int* status, int timeout_ms) {
  // A null `fields` means no extra parts. The field names are checked before the URL is parsed.
  if (fields && !AreHeaderNamesValid(*fields)) return false;
  const URIComponents parts(url);
  if (parts.invalid()) return false;

  const std::string boundary = MakeMultipartBoundary();
  std::string form;
  if (!BuildMultipartBody(file_path, file_field, fields ? *fields : HeaderMap(), boundary, &form)) {
    return false;
  }
  // The header's boundary must be the very string that separates the body's parts, so both come
  // from the one MakeMultipartBoundary call.
  const HeaderMap content_type = {{"Content-Type", " multipart/form-data; boundary=" + boundary}};
  return Exchange(url, &form, &content_type, nullptr, body, status, timeout_ms);
}

}  // namespace zelvo
