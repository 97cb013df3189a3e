#include "foundation/archive/wide_text.h"

#include <gtest/gtest.h>

namespace {

using sevenzip::Utf8ToWide;
using sevenzip::WideToUtf8;

TEST(WideTextTest, LibraryUnitsToUtf8) {
  const struct {
    std::wstring units;
    std::string utf8;
  } cases[] = {
      {L"", ""},
      {L"abc", "abc"},
      {std::wstring{0x4E2D, 0x00E9}, "\xE4\xB8\xAD\xC3\xA9"},
      {std::wstring{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},                 // a surrogate pair
      {std::wstring{static_cast<wchar_t>(0x1F600)}, "\xF0\x9F\x98\x80"},  // a whole code point
      {std::wstring{0xD83D, L'x'}, "\xEF\xBF\xBDx"},                      // unpaired high
      {std::wstring{0xDE00}, "\xEF\xBF\xBD"},                             // unpaired low
      {std::wstring{0xD83D}, "\xEF\xBF\xBD"},                             // high at the end
      {std::wstring{static_cast<wchar_t>(0x110000)}, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.utf8, WideToUtf8(c.units));
    EXPECT_EQ(c.utf8, WideToUtf8(c.units.c_str()));
  }
  EXPECT_EQ("", WideToUtf8(static_cast<const wchar_t*>(nullptr)));
}

TEST(WideTextTest, Utf8ToLibraryUnits) {
  const struct {
    std::string utf8;
    std::wstring units;
  } cases[] = {
      {"", L""},
      {"a/b.txt", L"a/b.txt"},
      {"\xE4\xB8\xAD", std::wstring{0x4E2D}},
      {"\xF0\x9F\x98\x80", std::wstring{0xD83D, 0xDE00}},
      {"\xFF", std::wstring{0xFFFD}},
      {"\xC0\xAF", std::wstring{0xFFFD, 0xFFFD}},                          // overlong
      {"\xED\xA0\x80", std::wstring{0xFFFD, 0xFFFD, 0xFFFD}},              // encoded surrogate
      {"\xE4\xB8", std::wstring{0xFFFD}},                                  // cut short
      {"\xF4\x90\x80\x80", std::wstring{0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
      {"a\xE4z", std::wstring{L'a', 0xFFFD, L'z'}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.units, Utf8ToWide(c.utf8)) << c.utf8;
}

TEST(WideTextTest, RoundTrip) {
  const std::string text = "update/\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80.exe";
  EXPECT_EQ(text, WideToUtf8(Utf8ToWide(text)));
}

}  // namespace
