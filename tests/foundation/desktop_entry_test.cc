/*
 * Checks the desktop-entry helpers: how an argument list becomes an Exec command and is parsed
 * back, how string values are escaped so they stay on one line, and which keys are read from a
 * file's text. Each test stands alone and works only on literal strings.
 */
#include "foundation/desktop_entry.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntryTest, QuotesExecArgumentsOnlyWhereTheRulesRequire) {
  // A plain argument stays bare. A space, double quote, dollar, backtick, backslash, apostrophe or
  // empty argument wraps it in double quotes, and inside quotes the double quote, dollar, backtick
  // and backslash each get a backslash. A percent sign is doubled whether quoted or not. Non-ASCII
  // bytes alone need no quotes, and an empty list gives an empty command.
  const struct {
    std::vector<std::string> argv;
    const char* command;
  } cases[] = {
      {{"/opt/tamblin/TamblinClient", "-silent"}, "/opt/tamblin/TamblinClient -silent"},
      {{"/opt/My Games/client"}, "\"/opt/My Games/client\""},
      {{"/a\"b"}, "\"/a\\\"b\""},
      {{"$HOME/x"}, "\"\\$HOME/x\""},
      {{"`x`"}, "\"\\`x\\`\""},
      {{"a\\b"}, "\"a\\\\b\""},
      {{"100%"}, "100%%"},
      {{"%f in quotes"}, "\"%%f in quotes\""},
      {{"it's"}, "\"it's\""},
      {{""}, "\"\""},
      {{"/opt/\xE4\xB8\xAD\xE6\x96\x87/c"}, "/opt/\xE4\xB8\xAD\xE6\x96\x87/c"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.command, FormatExecCommand(c.argv)) << c.command;
}

TEST(DesktopEntryTest, ExecCommandsReadBackToTheSameArguments) {
  const std::vector<std::string> argv = {
      "/opt/My \"Odd\" $dir `x` \\ 100%/client", "", "-silent", "a b", "\t", "x%y"};
  std::vector<std::string> read;
  // Formatting and then parsing must give back the same list, including the empty argument, the
  // lone tab and the percent sign.
  ASSERT_TRUE(ParseExecCommand(FormatExecCommand(argv), &read));
  EXPECT_EQ(argv, read);

  // Runs of spaces separate arguments and outer quotes are dropped; a single percent sign on the
  // parsing side is kept as written.
  ASSERT_TRUE(ParseExecCommand("  a   \"b c\"  %f ", &read));
  EXPECT_EQ((std::vector<std::string>{"a", "b c", "%f"}), read);
  // An unclosed quote, a backslash before a character that needs no escaping, and a backslash at
  // the very end all make parsing fail.
  for (const char* bad : {"\"unterminated", "\"bad \\escape\"", "\"trailing\\"}) {
    EXPECT_FALSE(ParseExecCommand(bad, &read)) << bad;
  }
}

TEST(DesktopEntryTest, StringValuesStayOnOneLine) {
  const std::string value = "a\\b\nc\td\re";
  const std::string escaped = EscapeDesktopString(value);
  // Backslash, newline, tab and carriage return each become a two-character escape.
  EXPECT_EQ("a\\\\b\\nc\\td\\re", escaped);
  EXPECT_EQ(value, UnescapeDesktopString(escaped));
  // The escape "\s" reads as a space, while an unknown escape and a trailing backslash are kept as
  // written.
  EXPECT_EQ("a b\\q\\", UnescapeDesktopString("a\\sb\\q\\"));
}

TEST(DesktopEntryTest, ReadsOnlyTheDesktopEntryGroup) {
  const std::string text =
      "# comment\r\n"
      "Exec=before any group\n"
      "[Desktop Entry]\r\n"
      "Type = Application\n"
      "Exec=first\n"
      "Exec=second\n"
      "Name[zh_CN]=\xE5\x9D\xA6\xE5\xB8\x83\n"
      "no equals sign\n"
      "[Desktop Action x]\n"
      "Hidden=true\n";
  // Only keys between the Desktop Entry header and the next group count. Comments, lines without
  // an equals sign and keys before any group are skipped. Carriage returns and spaces around the
  // equals sign are trimmed. The first of two equal keys wins, and a localized key keeps its
  // bracketed suffix.
  std::map<std::string, std::string> keys = ReadDesktopEntryGroup(text);
  EXPECT_EQ("Application", keys["Type"]);
  EXPECT_EQ("first", keys["Exec"]);
  EXPECT_EQ("\xE5\x9D\xA6\xE5\xB8\x83", keys["Name[zh_CN]"]);
  EXPECT_EQ(0u, keys.count("Hidden"));
}

}  // namespace
