/*
 * Checks two lookups inside a Wine prefix built in a temporary folder. The first maps Windows
 * paths to Unix paths through the prefix's dosdevices links, matching existing names without
 * regard to case. The second reads the hive files system.reg and user.reg to find the program
 * registered for a file extension. SetUp lays out drive C: the way Wine does, adds a D: drive
 * pointing to a second folder, and places one real program file. That file is what the
 * case-insensitive and longest-file searches must find.
 */
#include "platform/win/file_association.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
#include "platform/win/wine_prefix.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// A Wine prefix of the test's own, handed to the calls: drive C: as Wine
// lays it out, and a D: drive that points elsewhere.
class WinePrefixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0u, CreateDirectoryTree(prefix_.path() +
                                      "/drive_c/Program Files (x86)/Heroes of the Storm/Support"));
    ASSERT_EQ(0u, CreateDirectoryTree(prefix_.path() + "/dosdevices"));
    // The c: link is relative, so it resolves against dosdevices and lands on the prefix's
    // drive_c.
    ASSERT_EQ(0, symlink("../drive_c", (prefix_.path() + "/dosdevices/c:").c_str()));
    ASSERT_EQ(0, symlink(elsewhere_.path().c_str(), (prefix_.path() + "/dosdevices/d:").c_str()));
    // The file's content does not matter here; what matters is that it exists at this path.
    WriteFile(GameFolder() + "/Support/HeroesSwitcher.exe", "MZ");
  }

  std::string GameFolder() const {
    return prefix_.path() + "/drive_c/Program Files (x86)/Heroes of the Storm";
  }

  // The header line is prepended, so every hive starts the same way. Within `keys`, backslashes in
  // key names are doubled, as the hive format stores them.
  void WriteHive(const char* name, const std::string& keys) {
    WriteFile(prefix_.path() + "/" + name, "WINE REGISTRY Version 2\n\n" + keys);
  }

  TempDir prefix_;
  TempDir elsewhere_;
};

// The cases show the mapping rules. Separators may be either slash, and a trailing one is dropped.
// "." is skipped, and ".." never climbs above the drive's root. Parts that are not found keep
// their spelling. A bare drive maps to its root. Unknown drives, UNC paths, relative paths, Unix
// paths and the empty string all give "".
TEST_F(WinePrefixTest, WindowsPathsLeadIntoThePrefix) {
  const struct {
    const char* windows;
    std::string expected;
  } cases[] = {
      {"C:\\Program Files (x86)\\Heroes of the Storm", GameFolder()},
      {"c:/Program Files (x86)/Heroes of the Storm/", GameFolder()},
      // Windows names do not mind case; the folder on disk is found anyway.
      {"C:\\PROGRAM FILES (X86)\\heroes of the storm\\support\\heroesswitcher.exe",
       GameFolder() + "/Support/HeroesSwitcher.exe"},
      {"C:\\Program Files (x86)\\.\\Missing\\File.exe",
       prefix_.path() + "/drive_c/Program Files (x86)/Missing/File.exe"},
      {"C:\\..\\..\\windows", prefix_.path() + "/drive_c/windows"},
      {"C:", prefix_.path() + "/drive_c"},
      {"D:\\x", elsewhere_.path() + "/x"},
      {"E:\\x", ""},  // no such drive
      {"\\\\server\\share\\x", ""},
      {"Program Files", ""},
      {"/home/me", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, win::UnixPathFromWindowsPath(prefix_.path(), c.windows)) << c.windows;
  }
  // Without the link, C: is still the prefix's drive_c.
  unlink((prefix_.path() + "/dosdevices/c:").c_str());
  // With the link gone, the mapping still finds drive_c directly under the prefix.
  EXPECT_EQ(GameFolder(), win::UnixPathFromWindowsPath(
                              prefix_.path(), "C:\\Program Files (x86)\\Heroes of the Storm"));
  // Without a prefix there is no drive.
  EXPECT_EQ("", win::UnixPathFromWindowsPath("", "C:\\"));
}

TEST_F(WinePrefixTest, TheAssociatedProgramComesFromTheUsersClassesFirst) {
  // The extension's default value names a class. The class's shell\open\command holds the quoted
  // program followed by "%1".
  const std::string classes =
      "[Software\\\\Classes\\\\.StormReplay] 1700000000\n"
      "@=\"Blizzard.StormReplay\"\n"
      "\n"
      "[Software\\\\Classes\\\\Blizzard.StormReplay\\\\shell\\\\open\\\\command] 1700000000\n"
      "@=\"\\\"C:\\\\Program Files (x86)\\\\Heroes of the "
      "Storm\\\\Support\\\\HeroesSwitcher.exe\\\" "
      "\\\"%1\\\"\"\n";
  EXPECT_EQ("", win::AssocQueryExecutable(prefix_.path(), ".StormReplay"));

  WriteHive("system.reg", classes);
  // The extension is asked for in lower case and still matches the registered ".StormReplay".
  EXPECT_EQ("C:\\Program Files (x86)\\Heroes of the Storm\\Support\\HeroesSwitcher.exe",
            win::AssocQueryExecutable(prefix_.path(), ".stormreplay"));

  // The user's own registration wins over the machine's.
  WriteHive("user.reg",
            "[Software\\\\Classes\\\\Blizzard.StormReplay\\\\shell\\\\open\\\\command] 1700000000\n"
            "@=\"D:\\\\Games\\\\Switcher.exe %1\"\n");
  // user.reg supplies only the command, while the class name still comes from system.reg. The
  // unquoted command is cut at the first blank, since "D:\Games\Switcher.exe" with " %1" after it
  // names no file.
  EXPECT_EQ("D:\\Games\\Switcher.exe", win::AssocQueryExecutable(prefix_.path(), ".StormReplay"));
  EXPECT_EQ("", win::AssocQueryExecutable(prefix_.path(), ".txt"));
  EXPECT_EQ("", win::AssocQueryExecutable(prefix_.path(), ""));
  EXPECT_EQ("", win::AssocQueryExecutable("", ".StormReplay"));
}

// The shell key's default value, "play", picks the verb, so open's command is passed over.
TEST_F(WinePrefixTest, TheCommandsProgramIsFoundAsWindowsFindsIt) {
  const struct {
    const char* command;  // as the value holds it
    const char* expected;
  } cases[] = {
      {"\"C:\\A B\\x.exe\" \"%1\"", "C:\\A B\\x.exe"},
      {"  \"C:\\unclosed.exe", "C:\\unclosed.exe"},
      // Unquoted with blanks: the longest part that is a file.
      {"C:\\Program Files (x86)\\Heroes of the Storm\\Support\\HeroesSwitcher.exe %1",
       "C:\\Program Files (x86)\\Heroes of the Storm\\Support\\HeroesSwitcher.exe"},
      {"C:\\Program Files (x86)\\Heroes of the Storm\\Support\\HeroesSwitcher.exe",
       "C:\\Program Files (x86)\\Heroes of the Storm\\Support\\HeroesSwitcher.exe"},
      {"C:\\Missing Folder\\x.exe %1", "C:\\Missing"},
  };
  for (const auto& c : cases) {
    std::string escaped;
    // Backslashes and quotes are escaped, because the hive stores string values that way.
    for (const char* p = c.command; *p; ++p) {
      if (*p == '\\' || *p == '"') escaped.push_back('\\');
      escaped.push_back(*p);
    }
    WriteHive("system.reg",
              "[Software\\\\Classes\\\\.StormReplay]\n"
              "@=\"Replay\"\n"
              "[Software\\\\Classes\\\\Replay\\\\shell]\n"
              "@=\"play\"\n"
              "[Software\\\\Classes\\\\Replay\\\\shell\\\\open\\\\command]\n"
              "@=\"C:\\\\wrong verb.exe\"\n"
              "[Software\\\\Classes\\\\Replay\\\\shell\\\\play\\\\command]\n"
              "@=\"" +
                  escaped + "\"\n");
    // Results by case: a quoted command gives the text between the quotes, and an unclosed quote
    // gives the rest of the line. An unquoted command gives the longest blank-separated start that
    // names an existing file. When none exists, it gives the text up to the first blank, as in
    // "C:\Missing".
    EXPECT_EQ(c.expected, win::AssocQueryExecutable(prefix_.path(), ".StormReplay")) << c.command;
  }

  // A class without a command of its own: the extension's key is asked.
  WriteHive("system.reg",
            "[Software\\\\Classes\\\\.StormReplay]\n"
            "@=\"NoSuchClass\"\n"
            "[Software\\\\Classes\\\\.StormReplay\\\\shell\\\\open\\\\command]\n"
            "@=\"\\\"C:\\\\direct.exe\\\"\"\n");
  // The class named by the extension has no key of its own, so the extension's own
  // shell\open\command is used, with its quotes stripped.
  EXPECT_EQ("C:\\direct.exe", win::AssocQueryExecutable(prefix_.path(), ".StormReplay"));
}

}  // namespace
