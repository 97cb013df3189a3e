#include "foundation/json_unescape.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(UnescapeJsonStringTest, Unescapes) {
  const struct {
    std::string escaped;
    std::string plain;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\\nb", "a\nb"},
      {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
      {"\\u4e2d\\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"\\u00E9\\u00e9", "\xC3\xA9\xC3\xA9"},
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {"\\uD83D\\uDE00!", "\xF0\x9F\x98\x80!"},
      {"a\\u0000b", "a\0b"s},                // the zero is kept
      {"\xE4\xB8\xAD/'", "\xE4\xB8\xAD/'"},  // raw text passes
      {"tab\there", "tab\there"},
      {"\\\\n", "\\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.plain, UnescapeJsonString(c.escaped)) << c.escaped;
}

// A bare quote ends the string early in JSON, so the text is not one string
// body and gives nothing; in particular text shaped like the rest of an
// object must not yield the part before the quote.
TEST(UnescapeJsonStringTest, BareQuoteOrBadEscapeGivesEmpty) {
  const char* cases[] = {
      "a\"b",
      "a\", \"x\": \"b",
      "\"",
      "ends with a backslash\\",
      "\\x41",
      "\\'",
      "\\U0041",
      "\\u12",
      "\\u12G4",
      "\\u-123",
      "\\ud83d",  // half a pair
      "\\ud83dx",
      "\\ud83d\\n",
      "\\ud83d\\u0041",
      "\\ude00",
      "\\ude00\\ud83d",
      "\\u\xC4\xB0"
      "123",  // a non-ASCII character is not a hex digit
  };
  for (const char* c : cases) EXPECT_EQ("", UnescapeJsonString(c)) << c;
}

TEST(UnescapeJsonStringTest, IllFormedUtf8BecomesReplacementCharacter) {
  EXPECT_EQ(
      "a\xEF\xBF\xBD"
      "b\n",
      UnescapeJsonString("a\xFF"
                         "b\\n"));
}

}  // namespace
