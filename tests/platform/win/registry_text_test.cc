#include "platform/win/registry_text.h"

#include <gtest/gtest.h>

namespace {

using win::RegistryText;
using win::RegistryValue;

RegistryValue Value(win::DWORD type, const std::string& data) {
  RegistryValue value;
  value.type = type;
  value.data = data;
  return value;
}

// A hive as Wine writes it, with the kinds of lines it holds.
constexpr char kWineHive[] =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win32\n"
    "\n"
    "[Software\\\\Classes\\\\.StormReplay] 1700000000\n"
    "#time=1d9c0c0a1b2c3d4\n"
    "@=\"Blizzard.StormReplay\"\n"
    "\n"
    "[Software\\\\Classes\\\\Blizzard.StormReplay\\\\shell\\\\open\\\\command] 1700000000\n"
    "@=\"\\\"C:\\\\Program Files (x86)\\\\Heroes of the Storm\\\\Support\\\\HeroesSwitcher.exe\\\" "
    "\\\"%1\\\"\"\n"
    "\n"
    "[Software\\\\Wine\\\\Misc] 1700000000\n"
    "\"Count\"=dword:0000002a\n"
    "\"Path\"=str(2):\"%SystemRoot%\\\\x\"\n"
    "\"Blob\"=hex:01,02,03,\\\n"
    "  04,05\n"
    "\"Typed\"=hex(b):00,00,00,00,00,00,00,00\n"
    "\"Name \\\"quoted\\\"\"=\"\\x4e2d\\x6587 and \\xd83d\\xde00\"\n";

TEST(RegistryTextTest, ReadsEveryValueFormOfAWineHive) {
  const RegistryText hive(kWineHive);
  const struct {
    const char* key;
    const char* name;
    RegistryValue expected;
  } cases[] = {
      {"Software\\Classes\\.StormReplay", "", Value(win::REG_SZ, "Blizzard.StormReplay")},
      {"software\\classes\\blizzard.stormreplay\\SHELL\\open\\command", "",
       Value(
           win::REG_SZ,
           "\"C:\\Program Files (x86)\\Heroes of the Storm\\Support\\HeroesSwitcher.exe\" \"%1\"")},
      {"Software\\Wine\\Misc", "count", Value(win::REG_DWORD, std::string("\x2a\0\0\0", 4))},
      {"Software\\Wine\\Misc", "Path", Value(win::REG_EXPAND_SZ, "%SystemRoot%\\x")},
      {"Software\\Wine\\Misc", "Blob", Value(win::REG_BINARY, "\x01\x02\x03\x04\x05")},
      {"Software\\Wine\\Misc", "Typed", Value(0xb, std::string(8, '\0'))},
      // UTF-16 units in hex escapes, a surrogate pair among them.
      {"Software\\Wine\\Misc", "Name \"quoted\"",
       Value(win::REG_SZ, "\xE4\xB8\xAD\xE6\x96\x87 and \xF0\x9F\x98\x80")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " / " + c.name);
    RegistryValue value;
    ASSERT_TRUE(hive.GetValue(c.key, c.name, &value));
    EXPECT_EQ(c.expected.type, value.type);
    EXPECT_EQ(c.expected.data, value.data);
  }
  RegistryValue value;
  EXPECT_FALSE(hive.GetValue("Software\\Wine\\Misc", "Missing", &value));
  EXPECT_FALSE(hive.GetValue("Software\\Wine", "Count", &value));
  EXPECT_TRUE(hive.HasKey("SOFTWARE\\WINE\\MISC"));
  // Untouched, the text comes back byte for byte.
  EXPECT_EQ(kWineHive, hive.ToString());
}

TEST(RegistryTextTest, EditsChangeOnlyTheirOwnLines) {
  RegistryText hive(kWineHive);
  hive.SetValue("software\\wine\\misc", "COUNT",
                Value(win::REG_DWORD, std::string("\x07\0\0\0", 4)));
  hive.SetValue("Software\\Classes\\.StormReplay", "Content Type",
                Value(win::REG_SZ, "application/x-replay"));
  EXPECT_TRUE(hive.DeleteValue("Software\\Wine\\Misc", "blob"));
  EXPECT_FALSE(hive.DeleteValue("Software\\Wine\\Misc", "blob"));
  hive.SetValue("Software\\Tamblin\\Tamblin-DEDU", "GamePath", Value(win::REG_SZ, "/g/\"x\"\\y"));

  std::string expected = kWineHive;
  expected.replace(expected.find("\"Count\"=dword:0000002a"), 22, "\"Count\"=dword:00000007");
  expected.replace(expected.find("\"Blob\"=hex:01,02,03,\\\n  04,05\n"), 30, "");
  expected.insert(expected.find("\n\n[Software\\\\Classes\\\\Blizzard") + 1,
                  "\"Content Type\"=\"application/x-replay\"\n");
  // A new key goes at the end, parted from the one before by a blank line.
  expected += "\n[Software\\\\Tamblin\\\\Tamblin-DEDU]\n\"GamePath\"=\"/g/\\\"x\\\"\\\\y\"\n";
  EXPECT_EQ(expected, hive.ToString());

  // What was written reads back the same.
  const RegistryText again(hive.ToString());
  RegistryValue value;
  ASSERT_TRUE(again.GetValue("Software\\Tamblin\\Tamblin-DEDU", "GamePath", &value));
  EXPECT_EQ("/g/\"x\"\\y", value.data);
}

// Replaces every "\n" of the text with `line_end`.
std::string WithLineEnds(const std::string& text, const std::string& line_end) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += line_end;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// A file edited on Windows: its lines end in "\r\n", or in a mix. The lines no
// edit touches come back byte for byte however often the text is rewritten; a
// changed line keeps its own line end and a new one takes its neighbour's.
TEST(RegistryTextTest, LineEndsWithCarriageReturnsSurviveRewrites) {
  for (const std::string line_end : {"\r\n", "\r\r\n"}) {
    SCOPED_TRACE(testing::PrintToString(line_end));
    const std::string crlf = WithLineEnds(kWineHive, line_end);
    RegistryText hive(crlf);
    EXPECT_EQ(crlf, hive.ToString());
    RegistryValue value;
    ASSERT_TRUE(hive.GetValue("Software\\Wine\\Misc", "Blob", &value));  // over two lines
    EXPECT_EQ("\x01\x02\x03\x04\x05", value.data);
    ASSERT_TRUE(hive.GetValue("Software\\Wine\\Misc", "Count", &value));
    EXPECT_EQ(std::string("\x2a\0\0\0", 4), value.data);

    for (int rewrite = 0; rewrite < 3; ++rewrite) {
      hive = RegistryText(hive.ToString());
      hive.SetValue("Software\\Wine\\Misc", "Count",
                    Value(win::REG_DWORD, std::string("\x07\0\0\0", 4)));
      hive.SetValue("Software\\Classes\\.StormReplay", "Content Type",
                    Value(win::REG_SZ, "application/x-replay"));
      hive.SetValue("Software\\Tamblin\\Tamblin-DEDU", "GamePath", Value(win::REG_SZ, "/g"));
    }
    std::string expected = kWineHive;
    expected.replace(expected.find("\"Count\"=dword:0000002a"), 22, "\"Count\"=dword:00000007");
    expected.insert(expected.find("\n\n[Software\\\\Classes\\\\Blizzard") + 1,
                    "\"Content Type\"=\"application/x-replay\"\n");
    expected += "\n[Software\\\\Tamblin\\\\Tamblin-DEDU]\n\"GamePath\"=\"/g\"\n";
    EXPECT_EQ(WithLineEnds(expected, line_end), hive.ToString());
  }

  // Mixed ends: each line keeps its own; the edited line too.
  const std::string mixed =
      "WINE REGISTRY Version 2\r\n"
      "\n"
      "[Key] 1700000000\r\n"
      "\"A\"=\"a\"\n"
      "\"B\"=\"b\"\r\n"
      "\"Hex\"=hex:01,\\\r\n"
      "  02\n"
      "\r\n"
      "[Other]\n"
      "\"C\"=\"c\"\r\r\n";
  RegistryText hive(mixed);
  EXPECT_EQ(mixed, hive.ToString());
  RegistryValue value;
  ASSERT_TRUE(hive.GetValue("Key", "Hex", &value));
  EXPECT_EQ("\x01\x02", value.data);
  hive.SetValue("Key", "B", Value(win::REG_SZ, "new b"));
  hive.SetValue("Key", "D", Value(win::REG_SZ, "d"));  // after "Hex", whose last line ends "\n"
  hive.SetValue("Other", "E", Value(win::REG_SZ, "e"));
  EXPECT_TRUE(hive.DeleteValue("Key", "A"));
  std::string expected = mixed;
  expected.replace(expected.find("\"A\"=\"a\"\n"), 8, "");
  expected.replace(expected.find("\"B\"=\"b\""), 7, "\"B\"=\"new b\"");
  expected.insert(expected.find("\r\n[Other]"), "\"D\"=\"d\"\n");
  expected += "\"E\"=\"e\"\r\r\n";
  EXPECT_EQ(expected, hive.ToString());
}

TEST(RegistryTextTest, ValuesSurviveTheirOwnTextForm) {
  const RegistryValue values[] = {
      Value(win::REG_SZ, ""),
      Value(win::REG_SZ, "tab\tline\nreturn\rbell\x07 then 5 \xE6\xB8\xB8\xE6\x88\x8F"),
      Value(win::REG_SZ,
            "\x01"
            "2"),  // a hex digit right after an escaped unit
      Value(win::REG_EXPAND_SZ, "%TEMP%\\x"),
      Value(win::REG_MULTI_SZ, std::string("a\0b\0", 4)),
      Value(win::REG_DWORD, std::string("\xff\xfe\x00\x80", 4)),
      Value(win::REG_BINARY, std::string("\x00\xff", 2)),
      Value(0x11, "xyz"),
  };
  for (const RegistryValue& value : values) {
    const std::string line = win::FormatRegistryValueLine("v", value);
    SCOPED_TRACE(line);
    EXPECT_EQ(std::string::npos, line.find('\n'));
    std::string name;
    RegistryValue read;
    ASSERT_TRUE(win::ParseRegistryValueLine(line, &name, &read));
    EXPECT_EQ("v", name);
    EXPECT_EQ(value.type, read.type);
    EXPECT_EQ(value.data, read.data);
  }
}

TEST(RegistryTextTest, MalformedLinesAreKeptAndNeverRead) {
  const std::string text =
      "[Key]\n"
      "\"Unclosed\"=\"abc\n"
      "\"Short\"=dword:12\n"
      "\"Junk\"=\"x\" trailing\n"
      "garbage line\n"
      "\"Good\"=\"yes\"\n"
      "[Unclosed key\n";
  RegistryText hive(text);
  RegistryValue value;
  for (const char* name : {"Unclosed", "Short", "Junk"}) {
    EXPECT_FALSE(hive.GetValue("Key", name, &value)) << name;
  }
  ASSERT_TRUE(hive.GetValue("Key", "Good", &value));
  EXPECT_EQ("yes", value.data);
  EXPECT_EQ(text, hive.ToString());
  // Setting a value whose only line is malformed adds a good one.
  hive.SetValue("Key", "Short", Value(win::REG_DWORD, std::string("\1\0\0\0", 4)));
  ASSERT_TRUE(RegistryText(hive.ToString()).GetValue("Key", "Short", &value));
  EXPECT_EQ(std::string("\1\0\0\0", 4), value.data);
}

// A damaged value line that ends in '\' as a hex line does, with a key or
// a value after it: neither may be taken as its continuation.
TEST(RegistryTextTest, ALineEndingInABackslashSwallowsNoKeyOrValue) {
  const std::string text =
      "[Key]\n"
      "\"Cut\"=str(2):\"%HOME%\\\n"
      "\"Next\"=\"kept\"\n"
      "\"Hex\"=hex:01,\\\n"
      "[Other]\n"
      "\"Last\"=\"x\\\n";
  RegistryText hive(text);
  RegistryValue value;
  ASSERT_TRUE(hive.GetValue("Key", "Next", &value));
  EXPECT_EQ("kept", value.data);
  EXPECT_TRUE(hive.HasKey("Other"));
  EXPECT_EQ(text, hive.ToString());
  // A value set after the last, damaged line reads back from the new text.
  hive.SetValue("Other", "GamePath", Value(win::REG_SZ, "/games"));
  ASSERT_TRUE(RegistryText(hive.ToString()).GetValue("Other", "GamePath", &value));
  EXPECT_EQ("/games", value.data);
}

}  // namespace
