#include "platform/base/json/json_reader.h"

#include <exception>
#include <memory>

namespace base {

namespace {

// Walks the text as the parser would, outside strings: whether no array or
// object lies more than `limit` levels deep, and in *comment whether a
// comment is there.
bool Scan(const std::string& text, int limit, bool* comment) {
  *comment = false;
  int depth = 0;
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '"') {
      // A string ends at the next quote that no backslash escapes.
      for (++i; i < size && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
      }
    } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
      *comment = true;
      const size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) return true;
      i = end + 1;
    } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      *comment = true;
      // The parser ends a line comment at either line-end character.
      const size_t end = text.find_first_of("\r\n", i + 2);
      if (end == std::string::npos) return true;
      i = end;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

bool NestsWithin(const std::string& text, int limit) {
  bool comment = false;
  return Scan(text, limit, &comment);
}

bool ReadJson(const std::string& text, JsonSyntax syntax, Json::Value* root) {
  *root = Json::Value();
  bool comment = false;
  if (!Scan(text, kJsonMaxDepth, &comment)) return false;
  // The library's own switch lets comments through inside objects.
  if (comment && syntax == JsonSyntax::kPlain) return false;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  builder["allowComments"] = true;
  builder["allowTrailingCommas"] = false;
  builder["failIfExtra"] = syntax != JsonSyntax::kLenient;
  builder["rejectDupKeys"] = false;
  builder["skipBom"] = false;
  try {
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (reader->parse(text.data(), text.data() + text.size(), root, nullptr)) return true;
  } catch (const std::exception&) {
    // The library's own limits and a lack of memory: a text it cannot read.
  }
  *root = Json::Value();
  return false;
}

}  // namespace base
