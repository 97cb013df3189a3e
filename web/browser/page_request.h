// Which page of the program a "tbres://" request asks for.
#pragma once

#include <optional>
#include <string>

struct PageRequest {
  std::string host;        // "zip" (the page bundle) or "res" (the program file)
  std::string entry_name;  // the path without its leading '/', "%XX" decoded
  std::string mime_type;   // from the entry's extension
};

// Nothing for a URL that is not "tbres://" (compared case-sensitively), does
// not parse, has a path shorter than two characters, an entry without a '.',
// or an extension without a MIME type. Query and fragment are not part of
// the entry.
std::optional<PageRequest> ParsePageRequest(const std::string& url);

// "%XX" with two hex digits becomes its byte; anything else stays as it is.
std::string DecodePercentEscapes(const std::string& text);
