#include "foundation/zelvo/string_utils.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zelvo/ascii_chars.h"

namespace zelvo {
namespace {

using namespace std::string_literals;

// The cases below are written once in ASCII and run through both forms.
std::u16string W(const std::string& ascii) { return ascii::Widen(ascii); }

std::vector<std::u16string> W(const std::vector<std::string>& parts) {
  std::vector<std::u16string> wide;
  for (const std::string& part : parts) wide.push_back(W(part));
  return wide;
}

TEST(SharedStringsTest, AreMadeOnceAndHoldTheirText) {
  EXPECT_EQ("", GetEmptyString());
  EXPECT_EQ(u"", GetEmptyStringW());
  EXPECT_EQ("\r\n", GetNewline());
  EXPECT_EQ(u"\r\n", GetNewlineW());
  EXPECT_EQ(&GetNewline(), &GetNewline());
  EXPECT_EQ(&GetEmptyStringW(), &GetEmptyStringW());
}

TEST(SplitOnAnyOfTest, Table) {
  const struct {
    std::string text;
    std::string delimiters;
    std::vector<std::string> parts;
  } cases[] = {
      {"1.2.3", "-_.", {"1", "2", "3"}},
      {"..1..2..", "-_.", {"1", "2"}},  // runs and ends make no empty parts
      {"...", "-_.", {}},
      {"", "-_.", {""}},  // an empty text is one empty part
      {"1-2_3.4", "-_.", {"1", "2", "3", "4"}},
      {"-x", "-_.", {"x"}},
      {"x_", "-_.", {"x"}},
      {"abc", "", {"abc"}},                    // no delimiters: the whole text
      {"a\0b\0\0c"s, "\0"s, {"a", "b", "c"}},  // a zero unit is an ordinary character
      {"a b", "\t\n", {"a b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.parts, SplitOnAnyOf(c.text, c.delimiters)) << c.text;
    EXPECT_EQ(W(c.parts), SplitOnAnyOfW(W(c.text), W(c.delimiters))) << c.text;
  }
}

TEST(SplitOnAnyOfTest, WideUnitsBeyondAscii) {
  EXPECT_EQ((std::vector<std::u16string>{u"版本", u"2", u"中"}),
            SplitOnAnyOfW(u"版本\u30012\u3001\u3001中", u"\u3001"));
  // A unit whose low byte equals a delimiter is not that delimiter.
  EXPECT_EQ((std::vector<std::u16string>{u"a\u012Eb"}), SplitOnAnyOfW(u"a\u012Eb", u"."));
}

TEST(SplitWordsTest, SplitsOnTabLineFeedAndSpaceOnly) {
  const std::vector<std::string> words = {"a", "b", "c\r", "d"};
  EXPECT_EQ(words, SplitWords("  a\tb\nc\r d \n"));
  EXPECT_EQ(W(words), SplitWordsW(u"  a\tb\nc\r d \n"));
}

TEST(ReplaceAllTest, Table) {
  const struct {
    std::string text;
    std::string from;
    std::string to;
    bool result;
    std::string after;
  } cases[] = {
      {"aaa", "a", "aa", true, "aaaaaa"},  // inserted text is not searched again
      {"abcabc", "bc", "", true, "aa"},
      {"abc", "x", "y", true, "abc"},
      {"abc", "", "y", false, "abc"},  // nothing to find
      {"", "a", "b", true, ""},
      {"aaaa", "aa", "b", true, "bb"},  // no overlapping matches
      {"a\0b"s, "\0"s, "-", true, "a-b"},
      {"x.y.z", ".", "\\", true, "x\\y\\z"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(c.result, ReplaceAll(text, c.from, c.to)) << c.text;
    EXPECT_EQ(c.after, text) << c.text;
    std::u16string wide = W(c.text);
    EXPECT_EQ(c.result, ReplaceAllW(wide, W(c.from), W(c.to))) << c.text;
    EXPECT_EQ(W(c.after), wide) << c.text;
  }
}

TEST(ReplaceAnyOfTest, Table) {
  const struct {
    std::string text;
    std::string chars;
    std::string replacement;
    bool result;
    std::string after;
  } cases[] = {
      {"a,b;c", ",;", "--", true, "a--b--c"}, {"aaa", "a", "aa", true, "aaaaaa"},
      {"abc", "xyz", "-", true, "abc"},       {"abc", "", "-", false, "abc"},
      {"a b\tc", " \t", "", true, "abc"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(c.result, ReplaceAnyOf(text, c.chars, c.replacement)) << c.text;
    EXPECT_EQ(c.after, text) << c.text;
    std::u16string wide = W(c.text);
    EXPECT_EQ(c.result, ReplaceAnyOfW(wide, W(c.chars), W(c.replacement))) << c.text;
    EXPECT_EQ(W(c.after), wide) << c.text;
  }
}

TEST(MarkersTest, SubstrWithAndBetweenMarkers) {
  const struct {
    std::string text;
    std::string begin;
    std::string end;
    std::string with;
    std::string between;
  } cases[] = {
      {"x<a>y</a>z</a>", "<a>", "</a>", "<a>y</a>", "y"},  // the first end after begin
      {"<a></a>", "<a>", "</a>", "<a></a>", ""},
      {"x<a>y", "<a>", "</a>", "", ""},      // no end marker
      {"x</a>y", "<a>", "</a>", "", ""},     // no begin marker
      {"</a>x<a>y", "<a>", "</a>", "", ""},  // the end only before the begin
      {"|a|b|", "|", "|", "|a|", "a"},       // the end is looked for after the begin
      {"|", "|", "|", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.with, SubstrWithMarkers(c.text, c.begin, c.end)) << c.text;
    EXPECT_EQ(c.between, SubstrBetweenMarkers(c.text, c.begin, c.end)) << c.text;
    EXPECT_EQ(W(c.with), SubstrWithMarkersW(W(c.text), W(c.begin), W(c.end))) << c.text;
    EXPECT_EQ(W(c.between), SubstrBetweenMarkersW(W(c.text), W(c.begin), W(c.end))) << c.text;
  }
}

TEST(MarkersTest, EraseBetweenMarkers) {
  const struct {
    std::string text;
    std::string begin;
    std::string end;
    size_t most;
    bool result;
    std::string after;
  } cases[] = {
      {"a[1]b[2]c", "[", "]", 0, true, "abc"},
      {"a[1]b[2]c", "[", "]", 1, true, "ab[2]c"},  // only the first span
      {"a[1]b[2]c[3]", "[", "]", 2, true, "abc[3]"},
      {"a[[1]]b", "[", "]", 0, true, "a]b"},      // each pass starts from the front
      {"a[1b", "[", "]", 0, true, "a[1b"},        // no end marker: nothing erased
      {"x<!-->y", "<!--", "-->", 0, true, "xy"},  // an end overlapping the begin counts
      {"a[1]b", "", "]", 0, false, "a[1]b"},
      {"a[1]b", "[", "", 0, false, "a[1]b"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(c.result, EraseBetweenMarkers(text, c.begin, c.end, c.most)) << c.text;
    EXPECT_EQ(c.after, text) << c.text;
    std::u16string wide = W(c.text);
    EXPECT_EQ(c.result, EraseBetweenMarkersW(wide, W(c.begin), W(c.end), c.most)) << c.text;
    EXPECT_EQ(W(c.after), wide) << c.text;
  }
}

TEST(HexEncodeTest, TwoLowerCaseDigitsPerByte) {
  EXPECT_EQ("", HexEncode(""));
  EXPECT_EQ("415a", HexEncode("AZ"));
  EXPECT_EQ("000fff80", HexEncode("\x00\x0f\xff\x80"s));
}

TEST(UrlEscapeTest, Table) {
  const struct {
    std::string text;
    std::string escaped;
  } cases[] = {
      {" ", "%20"},
      {"\xE4", "%E4"},  // upper-case digits
      {"%", "%"},       // passes unchanged
      {"/a?b=c&d#e", "/a?b=c&d#e"},
      {"/replays/a b.StormReplay", "/replays/a%20b.StormReplay"},
      {"\xE4\xB8\xAD", "%E4%B8%AD"},  // each byte of a UTF-8 sequence
      {"\x7F\x80", "\x7F%80"},
      {"a\0b"s, "a\0b"s},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.escaped, UrlEscape(c.text)) << c.text;
}

TEST(TrimTest, Table) {
  const struct {
    std::string text;
    bool start;
    bool end;
    std::string after;
  } cases[] = {
      {" \t\rab c\r\t ", true, true, "ab c"},
      {" \tab ", true, false, "ab "},
      {" \tab ", false, true, " \tab"},
      {" ab ", false, false, " ab "},
      {"ab\n", true, true, "ab\n"},  // a line feed is not trimmed
      {" \r\t ", true, true, ""},
      {" \r\t ", false, true, ""},
      {" \r\t ", true, false, ""},
      {"", true, true, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    Trim(text, c.start, c.end);
    EXPECT_EQ(c.after, text) << c.text;
    std::u16string wide = W(c.text);
    TrimW(wide, c.start, c.end);
    EXPECT_EQ(W(c.after), wide) << c.text;
  }
}

TEST(TrimTest, TrimChars) {
  std::string text = "xyaxbyx";
  TrimChars(text, "xy", true, true);
  EXPECT_EQ("axb", text);
  text = "xyaxbyx";
  TrimChars(text, "", true, true);
  EXPECT_EQ("xyaxbyx", text);
  text = "0\0a\0"s;
  TrimChars(text, "\0"s, false, true);
  EXPECT_EQ("0\0a"s, text);

  std::u16string wide = u"《书名》";
  TrimCharsW(wide, u"《》", true, false);
  EXPECT_EQ(u"书名》", wide);
}

TEST(CaseTest, FoldsAsciiLettersOnly) {
  std::string text = "AbZ-az@[`{\xC4\xE4";
  ToLower(text);
  EXPECT_EQ("abz-az@[`{\xC4\xE4", text);
  ToUpper(text);
  EXPECT_EQ("ABZ-AZ@[`{\xC4\xE4", text);

  // U+0141 and U+0161 have the low bytes of 'A' and 'a': they must not change.
  std::u16string wide = u"ÄBÇ中\u0141\u0161Z";
  ToLowerW(wide);
  EXPECT_EQ(u"ÄbÇ中\u0141\u0161z", wide);
  ToUpperW(wide);
  EXPECT_EQ(u"ÄBÇ中\u0141\u0161Z", wide);
}

TEST(StartsEndsWithTest, Table) {
  const struct {
    std::string text;
    std::string affix;
    bool starts;
    bool ends_folded;
    bool ends_exact;
  } cases[] = {
      {"Hello", "he", true, false, false},
      {"Hello", "He", false, false, false},  // the prefix itself is never folded
      {"HELLO", "hello", true, true, false},
      {"hello", "hello", true, true, true},
      {"File.TXT", ".txt", false, true, false},
      {"File.txt", ".txt", false, true, true},
      {"he", "hello", false, false, false},  // longer than the text
      {"hello", "", false, false, false},    // an empty affix never matches
      {"", "", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.starts, StartsWith(c.text, c.affix)) << c.text << " / " << c.affix;
    EXPECT_EQ(c.ends_folded, EndsWith(c.text, c.affix, true)) << c.text << " / " << c.affix;
    EXPECT_EQ(c.ends_exact, EndsWith(c.text, c.affix, false)) << c.text << " / " << c.affix;
    EXPECT_EQ(c.starts, StartsWithW(W(c.text), W(c.affix))) << c.text << " / " << c.affix;
    EXPECT_EQ(c.ends_folded, EndsWithW(W(c.text), W(c.affix), true)) << c.text;
    EXPECT_EQ(c.ends_exact, EndsWithW(W(c.text), W(c.affix), false)) << c.text;
  }
}

TEST(JoinWithSpacesTest, Table) {
  const struct {
    std::vector<std::string> parts;
    std::string joined;
  } cases[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "", "b"}, "a  b"},
      {{"1", "2", "3"}, "1 2 3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.joined, JoinWithSpaces(c.parts));
    EXPECT_EQ(W(c.joined), JoinWithSpacesW(W(c.parts)));
  }
}

}  // namespace
}  // namespace zelvo
