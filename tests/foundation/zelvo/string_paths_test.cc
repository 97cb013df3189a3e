#include "foundation/zelvo/string_paths.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/zelvo/ascii_chars.h"

namespace zelvo {
namespace {

std::u16string W(const std::string& ascii) { return ascii::Widen(ascii); }

TEST(StandardizeDirPathTest, Table) {
  const struct {
    std::string path;
    std::string standard;
  } cases[] = {
      {"C:\\a\\b", "C:/a/b/"},
      {"a\\", "a/"},  // one trailing slash, not two
      {"a/", "a/"},
      {"/x", "/x/"},
      {"", "/"},
      {"\\\\server\\share", "//server/share/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.standard, StandardizeDirPath(c.path)) << c.path;
    EXPECT_EQ(W(c.standard), StandardizeDirPathW(W(c.path))) << c.path;
  }
}

TEST(SplitFileNameTest, Table) {
  const struct {
    std::string path;
    std::string folder;
    std::string name;
  } cases[] = {
      {"C:\\dir\\file.txt", "C:/dir/", "file.txt"},
      {"a/b\\c", "a/b/", "c"},
      {"dir\\", "dir/", ""},
      {"\\x", "/", "x"},
      {"file.txt", "", "file.txt"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string folder = "old", name = "old";
    SplitFileName(c.path, &folder, &name);
    EXPECT_EQ(c.folder, folder) << c.path;
    EXPECT_EQ(c.name, name) << c.path;
    std::u16string wide_folder = u"old", wide_name = u"old";
    SplitFileNameW(W(c.path), &wide_folder, &wide_name);
    EXPECT_EQ(W(c.folder), wide_folder) << c.path;
    EXPECT_EQ(W(c.name), wide_name) << c.path;
  }
}

TEST(SplitFileNameTest, EitherOutputMayBeLeftOut) {
  std::u16string name;
  SplitFileNameW(u"录像\\比赛.StormReplay", nullptr, &name);
  EXPECT_EQ(u"比赛.StormReplay", name);
  std::string folder;
  SplitFileName("a/b", &folder, nullptr);
  EXPECT_EQ("a/", folder);
}

TEST(WildcardMatchTest, Table) {
  const struct {
    std::string text;
    std::string pattern;
    bool case_sensitive;
    bool matches;
  } cases[] = {
      // A star must give characters back when what follows needs them.
      {"aa", "*a", true, true},
      {"aab", "*ab", true, true},
      {"abab", "*ab", true, true},
      {"mississippi", "m*iss*ppi", true, true},
      {"mississippi", "*sip*", true, true},
      {"xaab", "*a*b", true, true},
      // A star inside the pattern may stand for nothing.
      {"ac", "a*c", true, true},
      {"abc", "a*c", true, true},
      {"abc", "a**c", true, true},
      // A star that ends the pattern needs at least one character.
      {"", "*", true, false},
      {"a", "*", true, true},
      {"abc", "*", true, true},
      {"a", "a*", true, false},
      {"ab", "a*", true, true},
      {"ab", "*b*", true, false},
      {"abc", "*b*", true, true},
      {"a", "a**", true, false},
      // Only the star is special.
      {"abc", "a?c", true, false},
      {"a?c", "a?c", true, true},
      // The whole text must match.
      {"", "", true, true},
      {"a", "", true, false},
      {"", "a", true, false},
      {"abc", "ab", true, false},
      {"abc", "*b", true, false},
      // Case.
      {"ABC", "abc", false, true},
      {"abc", "ABC", false, true},
      {"ABC", "abc", true, false},
      {"Replay.StormReplay", "*.stormreplay", false, true},
      {"Replay.StormReplay", "*.stormreplay", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches, WildcardMatch(c.text, c.pattern, c.case_sensitive))
        << '"' << c.text << "\" against \"" << c.pattern << '"';
    EXPECT_EQ(c.matches, WildcardMatchW(W(c.text), W(c.pattern), c.case_sensitive))
        << '"' << c.text << "\" against \"" << c.pattern << '"';
  }
}

TEST(WildcardMatchTest, WideUnitsBeyondAscii) {
  EXPECT_TRUE(WildcardMatchW(u"比赛录像.StormReplay", u"*录像*", true));
  // U+0141 has the low byte of 'A': folding must leave it alone.
  EXPECT_FALSE(WildcardMatchW(u"\u0141", u"a", false));
  EXPECT_TRUE(WildcardMatchW(u"\u0141B", u"\u0141b", false));
}

// The rules as a plain recursive definition, to hold the matcher against.
bool Reference(const std::string& text, size_t t, const std::string& pattern, size_t p) {
  if (p == pattern.size()) return t == text.size();
  if (pattern[p] == '*') {
    if (p + 1 == pattern.size()) return t < text.size();
    for (size_t k = t; k <= text.size(); ++k) {
      if (Reference(text, k, pattern, p + 1)) return true;
    }
    return false;
  }
  return t < text.size() && text[t] == pattern[p] && Reference(text, t + 1, pattern, p + 1);
}

// Every word over {a, b} up to `length`, with `star` added to the letters when
// given.
std::vector<std::string> Words(size_t length, bool star) {
  const std::string letters = star ? "ab*" : "ab";
  std::vector<std::string> words = {""};
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].size() == length) continue;
    for (const char c : letters) words.push_back(words[i] + c);
  }
  return words;
}

TEST(WildcardMatchTest, AgreesWithTheRecursiveDefinitionOnAllSmallCases) {
  for (const std::string& pattern : Words(5, true)) {
    for (const std::string& text : Words(6, false)) {
      ASSERT_EQ(Reference(text, 0, pattern, 0), WildcardMatch(text, pattern, true))
          << '"' << text << "\" against \"" << pattern << '"';
    }
  }
}

TEST(ResolveRelativePathTest, Table) {
  const struct {
    std::u16string relative;
    std::u16string base;
    bool drop;
    bool ok;
    std::u16string result;
  } cases[] = {
      {u"..\\x", u"C:\\dir\\file.txt", true, true, u"C:\\x"},
      {u"sub\\f.txt", u"C:\\dir\\file.txt", true, true, u"C:\\dir\\sub\\f.txt"},
      {u"c/./d", u"C:/a/b", false, true, u"C:\\a\\b\\c\\d"},
      {u"..\\", u"C:\\a\\b", false, true, u"C:\\a"},
      {u"x\\\\y\\", u"C:\\a", false, true, u"C:\\a\\x\\y"},
      {u"", u"C:/a/", false, true, u"C:/a/"},        // the base unchanged
      {u"\\x", u"C:\\a\\b", false, true, u"C:\\x"},  // from the drive
      {u"\\", u"C:\\a", false, true, u"C:\\"},       // the drive's root
      {u"/x", u"C:\\a", false, true, u"C:\\a\\x"},   // a leading slash is not a root
      {u"g", u"\\\\server\\share\\f", true, true, u"server\\share\\g"},
      {u"中文\\录像", u"D:\\游戏", false, true, u"D:\\游戏\\中文\\录像"},
      // Nothing to resolve against.
      {u"..\\..", u"C:\\a", false, false, u""},
      {u"..", u"C:\\a", true, false, u""},
      {u"x", u"C:", true, false, u""},
      {u"\\x", u"C:\\a\\b", true, false, u""},
      {u"x", u"", false, false, u""},
      {u"x", u"\\/\\", false, false, u""},
  };
  for (const auto& c : cases) {
    std::u16string result = u"untouched";
    EXPECT_EQ(c.ok, ResolveRelativePath(&result, c.relative, c.base, c.drop)) << &c - cases;
    EXPECT_EQ(c.ok ? c.result : u"untouched", result) << &c - cases;
  }
  EXPECT_FALSE(ResolveRelativePath(nullptr, u"x", u"C:\\a", false));
}

}  // namespace
}  // namespace zelvo
