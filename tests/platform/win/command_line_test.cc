/*
 * Tests win::SplitCommandLineArguments against Windows splitting rules. Spaces and tabs separate
 * arguments and double quotes group them. Backslashes are literal unless a quote follows: then
 * each pair gives one backslash, and an odd one escapes the quote. A "" inside quotes gives a
 * quote, an unterminated quote runs to the end, and UTF-8 bytes pass through.
 */
#include "platform/win/command_line.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, SplitsAsAWindowsProgramWould) {
  const struct {
    const char* text;
    std::vector<std::string> arguments;
  } cases[] = {
      {"", {}},
      {" \t ", {}},
      {"-silent", {"-silent"}},
      {"  a\tb  ", {"a", "b"}},
      {"\"a b c\" d e", {"a b c", "d", "e"}},
      {"\"ab\\\"c\" \"\\\\\" d", {"ab\"c", "\\", "d"}},
      {"a\\\\\\b d\"e f\"g h", {"a\\\\\\b", "de fg", "h"}},
      {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
      {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
      {"a\"b\"\" c d", {"ab\" c d"}},
      {"\"\"", {""}},
      {"x \"\" y", {"x", "", "y"}},
      {"\"unterminated arg", {"unterminated arg"}},
      // What the replay player passes: a Windows path keeps its backslashes.
      {" -run \"C:\\Users\\p\\My Replays\\a.StormReplay\"",
       {"-run", "C:\\Users\\p\\My Replays\\a.StormReplay"}},
      {"/home/p/a b.StormReplay", {"/home/p/a", "b.StormReplay"}},
      {"\xE4\xB8\xAD \"\xE6\x96\x87 x\"", {"\xE4\xB8\xAD", "\xE6\x96\x87 x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.arguments, win::SplitCommandLineArguments(c.text)) << c.text;
  }
}

}  // namespace
