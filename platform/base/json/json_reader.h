// The base library's JSON reader: the one way this program reads JSON, and
// so the one place where a text from outside (a server's answer, a page's
// message, a file someone else may have written) meets the JSON library.
//
// jsoncpp alone is not safe on such texts: past its own nesting limit it
// throws, and it builds and frees its value tree by recursion. Here a text
// nesting deeper than kJsonMaxDepth is refused before the library sees it,
// and nothing the library throws gets past the reader.
#pragma once

#include <string>

#include <json/json.h>

namespace base {

// The most arrays and objects a text may hold one inside the other. What
// this program reads nests a few levels; this leaves room for any sound
// document and keeps the parse's recursion short.
constexpr int kJsonMaxDepth = 200;

enum class JsonSyntax {
  // JSON with comments allowed: no trailing comma, nothing after the value.
  kStrict,
  // As the settings file has always been read: comments allowed, anything
  // after the first value ignored, still no trailing comma.
  kLenient,
  // JSON as the pages' own parser takes it: no comments, no trailing comma,
  // nothing after the value.
  kPlain,
};

// Parses `text` into `*root`. False, with `*root` null, when the text is no
// JSON of that syntax or nests deeper than kJsonMaxDepth. Never throws.
// Numbers follow jsoncpp's own rule, not StringToDouble's: a number too large
// for a double (1e400) is refused like other bad syntax, but one too small
// (1e-400) reads as 0 where StringToDouble refuses it.
bool ReadJson(const std::string& text, JsonSyntax syntax, Json::Value* root);

// Whether no array or object in `text` lies more than `limit` levels deep,
// counting the brackets the parser would: those outside strings and comments.
bool NestsWithin(const std::string& text, int limit);

}  // namespace base
