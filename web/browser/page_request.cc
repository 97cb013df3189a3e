#include "web/browser/page_request.h"

#include "foundation/mime_type.h"
#include "platform/base/hex_digit.h"
#include "platform/cef/common/cef_url.h"

namespace {

constexpr char kPagePrefix[] = "tbres://";

}  // namespace

std::string DecodePercentEscapes(const std::string& text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs both digits before the end: "a%2Fb" gives "a/b", while "%G1", or "%4" at the
    // end, is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = base::HexDigitToInt(static_cast<unsigned char>(text[i + 1]));
      const int low = base::HexDigitToInt(static_cast<unsigned char>(text[i + 2]));
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

std::optional<PageRequest> ParsePageRequest(const std::string& url) {
  if (url.compare(0, sizeof(kPagePrefix) - 1, kPagePrefix) != 0) return std::nullopt;
  CefURLParts parts;
  if (!CefParseURL(url, parts)) return std::nullopt;
  if (parts.path.size() < 2) return std::nullopt;
  PageRequest request;
  request.host = parts.host;
  // The bundle's member names are plain text: a page that escapes a
  // character in a link must still find the member.
  request.entry_name = DecodePercentEscapes(parts.path.substr(1));
  // Checked after decoding, so an escaped "%2E" counts as the dot.
  if (request.entry_name.find('.') == std::string::npos) return std::nullopt;
  if (!MimeTypeFromExtension(request.entry_name, &request.mime_type)) return std::nullopt;
  return request;
}
