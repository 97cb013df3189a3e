#include "foundation/split_string.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SplitStringTest, CutsAtEachDelimiterAfterLeadingOnes) {
  const struct {
    const char* text;
    const char* delimiter;
    std::vector<std::string> pieces;
  } cases[] = {
      {"a|b", "|", {"a", "b"}},
      {"||a|b", "|", {"a", "b"}},
      {"a||b", "|", {"a", "", "b"}},
      {"a|b|", "|", {"a", "b", ""}},
      {"|||", "|", {}},
      {"", "|", {}},
      {"/home/p/a b.StormReplay", "|", {"/home/p/a b.StormReplay"}},
      // Leading characters of the delimiter are skipped one by one, the
      // rest is cut at the delimiter as a whole.
      {"ab|xa|ab|", "a|", {"b|x", "ab|"}},
      {"x::y", "::", {"x", "y"}},
      // An empty delimiter cuts nowhere (and must not loop forever).
      {"a|b", "", {"a|b"}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> pieces;
    SplitString(c.text, &pieces, c.delimiter);
    EXPECT_EQ(c.pieces, pieces) << '"' << c.text << "\" at \"" << c.delimiter << '"';
  }
}

TEST(SplitStringTest, KeepsWhatTheListHeld) {
  std::vector<std::string> pieces = {"old"};
  SplitString("a|b", &pieces, "|");
  EXPECT_EQ((std::vector<std::string>{"old", "a", "b"}), pieces);
  SplitString("|||", &pieces, "|");
  EXPECT_EQ(3u, pieces.size());
}

}  // namespace
