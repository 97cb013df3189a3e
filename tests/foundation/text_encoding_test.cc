#include "foundation/text_encoding.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

constexpr char16_t kFFFD = 0xFFFD;

TEST(TextEncodingTest, EmptyInputGivesEmptyOutput) {
  EXPECT_EQ(u"", Utf8ToUtf16(""));
  EXPECT_EQ("", Utf16ToUtf8(u""));
  EXPECT_EQ(u"", GbkToUtf16(""));
  EXPECT_EQ("", Utf16ToGbk(u""));
}

TEST(TextEncodingTest, ZeroUnitsAreConvertedNotCut) {
  const std::string bytes = "a\0b"s;
  const std::u16string units = u"a\0b"s;
  EXPECT_EQ(units, Utf8ToUtf16(bytes));
  EXPECT_EQ(bytes, Utf16ToUtf8(units));
  EXPECT_EQ(units, GbkToUtf16(bytes));
  EXPECT_EQ(bytes, Utf16ToGbk(units));
  EXPECT_EQ(u"\0\0"s, Utf8ToUtf16("\0\0"s));
}

TEST(TextEncodingTest, Utf8ToUtf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"plain ASCII", u"plain ASCII"},
      {"\xC3\xA9", u"\u00E9"},
      {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
      {"\xEF\xBF\xBF", u"\uFFFF"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      // Ill-formed input: one U+FFFD for each maximal ill-formed subpart,
      // and what follows is read afresh.
      {"\x80", {kFFFD}},
      {"a\xFF"
       "b",
       {u'a', kFFFD, u'b'}},
      {"\xC0\xAF", {kFFFD, kFFFD}},                        // overlong '/'
      {"\xE0\x80\xAF", {kFFFD, kFFFD, kFFFD}},             // overlong '/'
      {"\xED\xA0\x80", {kFFFD, kFFFD, kFFFD}},             // an encoded surrogate
      {"\xF4\x90\x80\x80", {kFFFD, kFFFD, kFFFD, kFFFD}},  // above U+10FFFF
      {"\xE4\xB8", {kFFFD}},                               // cut short at the end
      {"\xE4\xB8x", {kFFFD, u'x'}},                        // cut short by ASCII
      {"\xF0\x9F\x98"
       "\xE4\xB8\xAD",
       {kFFFD, u'\u4E2D'}},
      {"\xC3\xC3\xA9", {kFFFD, u'\u00E9'}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.utf16, Utf8ToUtf16(c.utf8)) << c.utf8;
}

TEST(TextEncodingTest, Utf16ToUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"plain", "plain"},
      {u"\u4E2D\u6587", "\xE4\xB8\xAD\xE6\x96\x87"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      // Unpaired surrogates, alone, before other text and reversed.
      {{0xD83D}, replacement},
      {{0xDE00}, replacement},
      {{0xD83D, u'x'}, replacement + "x"},
      {{0xDE00, 0xD83D}, replacement + replacement},
      {{0xD83D, 0xD83D, 0xDE00}, replacement + "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.utf8, Utf16ToUtf8(c.utf16));
}

// Every scalar value survives the trip to UTF-8 and back, and takes the
// number of bytes UTF-8 gives it.
TEST(TextEncodingTest, EveryCodePointRoundTrips) {
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::u16string units;
    if (cp < 0x10000) {
      units.push_back(static_cast<char16_t>(cp));
    } else {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    const std::string utf8 = Utf16ToUtf8(units);
    const size_t expected_size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(expected_size, utf8.size()) << std::hex << cp;
    ASSERT_EQ(units, Utf8ToUtf16(utf8)) << std::hex << cp;
  }
}

TEST(TextEncodingTest, GbkRoundTripOfChineseText) {
  const std::u16string text = u"\u56DE\u653E\u6587\u4EF6 replay.StormReplay \u4E2D\u6587";
  const std::string gbk = Utf16ToGbk(text);
  EXPECT_EQ("\xBB\xD8\xB7\xC5\xCE\xC4\xBC\xFE replay.StormReplay \xD6\xD0\xCE\xC4", gbk);
  EXPECT_EQ(text, GbkToUtf16(gbk));
}

TEST(TextEncodingTest, GbkEuroSignIsByte80) {
  EXPECT_EQ("\x80", Utf16ToGbk(u"\u20AC"));
  EXPECT_EQ(u"\u20AC", GbkToUtf16("\x80"));
}

TEST(TextEncodingTest, CharactersGbkLacksBecomeQuestionMarks) {
  const struct {
    std::u16string utf16;
    std::string gbk;
  } cases[] = {
      {u"\uAC00", "?"},  // Hangul
      {u"a\uAC00b", "a?b"},
      {u"\U0001F600", "?"},           // one character, one mark
      {{u'a', 0xD83D, u'b'}, "a?b"},  // unpaired high surrogate
      {{u'a', 0xDE00}, "a?"},         // unpaired low surrogate
      {{u'a', 0xD83D}, "a?"},         // high surrogate at the end
      {u"\uAC00\u4E2D\uAC00", "?\xD6\xD0?"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.gbk, Utf16ToGbk(c.utf16));
}

// Bytes that are not GBK become U+FFFD; the text around them is kept.
TEST(TextEncodingTest, BadGbkBytesBecomeReplacementCharacters) {
  const struct {
    std::string gbk;
    std::u16string utf16;
  } cases[] = {
      {"\xFF", {kFFFD}},
      {"a\xFF"
       "bc",
       {u'a', kFFFD, u'b', u'c'}},
      {"ab\x81", {u'a', u'b', kFFFD}},  // lead byte at the end
      {"\x81"
       "0\xD6\xD0",
       {kFFFD, u'0', u'\u4E2D'}},  // no trail byte
  };
  for (const auto& c : cases) EXPECT_EQ(c.utf16, GbkToUtf16(c.gbk));
}

// Each conversion has its own iconv state, so threads may convert at once.
TEST(TextEncodingTest, GbkConversionsOnManyThreads) {
  const std::u16string text = u"\u4E2D\u6587\uAC00 abc \u20AC";
  const std::string gbk = "\xD6\xD0\xCE\xC4? abc \x80";
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        if (Utf16ToGbk(text) != gbk) ++failures[t];
        if (GbkToUtf16(gbk) != u"\u4E2D\u6587? abc \u20AC") ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : failures) EXPECT_EQ(0, count);
}

}  // namespace
