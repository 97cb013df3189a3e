/*
 * Checks how the Steam library list is read. ParseSteamLibraryFolders turns the text of a
 * libraryfolders file into absolute library paths, and SteamLibraryFolders joins Steam's own
 * folders under a home folder with the libraries that file lists. The table cases trace the parser
 * through both file shapes, escapes, bare words, bad input and truncation. A second test bounds
 * the cost of deep nesting and of long lists, and the last builds a real home tree with a link and
 * a FIFO.
 */
#include "platform/win/steam_library_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;
using Paths = std::vector<std::string>;

// Keys match without regard to case ("PATH", "LibraryFolders"). A path counts only at the second
// level, inside a numbered block of the top block, or in the old shape as a numbered key's value
// at the first level. Trailing slashes are cut, so "/x//" and "/x" become one entry.
TEST(SteamLibraryFoldersTest, LibraryPathsAreReadFromAnyShapeOfTheFile) {
  const struct {
    const char* label;
    std::string text;
    Paths expected;
  } cases[] = {
      {"today's file",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/me/.local/share/Steam\"\n"
       "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n",
       {"/home/me/.local/share/Steam", "/mnt/games/SteamLibrary"}},
      {"the old file, paths as values of numbered keys",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\n"
       "\t\"ContentStatsID\"\t\t\"-1\"\n\t\"1\"\t\t\"/mnt/old\"\n}\n",
       {"/mnt/old"}},
      {"escapes, trailing slashes and repeats",
       "\"libraryfolders\" { \"1\" { \"PATH\" \"/mnt/My \\\"Games\\\"\\\\x//\" }"
       " \"2\" { \"path\" \"/mnt/My \\\"Games\\\"\\\\x\" } }",
       {"/mnt/My \"Games\"\\x"}},
      {"bare words, comments and conditions",
       "// written by hand\nlibraryfolders { 1 { path /mnt/bare [$LINUX] } }",
       {"/mnt/bare"}},
      {"only absolute paths without control characters",
       "\"libraryfolders\" { \"1\" { \"path\" \"relative/lib\" } \"2\" { \"path\" \"\" }"
       " \"3\" { \"path\" \"/a\\nb\" } \"4\" { \"path\" \"/ok\" } }",
       {"/ok"}},
      {"a path key at another depth is no library",
       "\"path\" \"/top\" \"libraryfolders\" { \"path\" \"/one-down\" \"1\" { \"apps\" {"
       " \"path\" \"/too-deep\" } } }",
       Paths{}},
      {"an unclosed quote keeps what came before",
       "\"libraryfolders\" { \"1\" { \"path\" \"/first\" } \"2\" { \"path\" \"/cut",
       {"/first"}},
      {"a stray closing brace ends the reading",
       "\"libraryfolders\" { \"1\" { \"path\" \"/first\" } } } \"x\" { \"1\" { \"path\" \"/after\" "
       "} }",
       {"/first"}},
      {"a block without a name ends the reading", "{ \"1\" { \"path\" \"/x\" } }", Paths{}},
      {"nothing", "", Paths{}},
      {"bytes that are no text", std::string("\0\xff{{\"\x01", 6), Paths{}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, win::ParseSteamLibraryFolders(c.text)) << c.label;
  }
}

// The deep string opens 100000 blocks and never closes them, yet the path read before the nesting
// must still come out. The long list names 1000 libraries, but only the first 256 are kept, in
// file order.
TEST(SteamLibraryFoldersTest, DeepOrHugeFilesCostNoMoreThanTheirLimits) {
  std::string deep = "\"libraryfolders\" { \"1\" { \"path\" \"/kept\" } ";
  for (int i = 0; i < 100000; ++i) deep += "\"k\" { ";
  EXPECT_EQ(Paths{"/kept"}, win::ParseSteamLibraryFolders(deep));

  std::string many = "\"libraryfolders\" {";
  for (int i = 0; i < 1000; ++i) {
    many += " \"" + std::to_string(i) + "\" { \"path\" \"/lib" + std::to_string(i) + "\" }";
  }
  many += " }";
  const Paths libraries = win::ParseSteamLibraryFolders(many);
  EXPECT_EQ(256u, libraries.size());
  EXPECT_EQ("/lib0", libraries.front());
}

TEST(SteamLibraryFoldersTest, SteamsFoldersAndTheLibrariesTheyListAreNamedOnce) {
  TempDir home;
  TempDir library;
  const std::string steam = home.Child(".local/share/Steam");
  ASSERT_EQ(0u, CreateDirectoryTree(steam + "/steamapps"));
  ASSERT_EQ(0u, CreateDirectoryTree(home.Child(".steam")));
  ASSERT_EQ(0, symlink(steam.c_str(), home.Child(".steam/steam").c_str()));
  WriteFile(steam + "/steamapps/libraryfolders.vdf",
            "\"libraryfolders\" { \"0\" { \"path\" \"" + steam + "\" } \"1\" { \"path\" \"" +
                library.path() + "\" } \"2\" { \"path\" \"" + home.Child("missing") + "\" } }");
  // SteamRootFolders names the ~/.steam/steam link first. In the list below, the libraries follow
  // Steam's own folders, and the listed but missing folder is left out.
  EXPECT_EQ(win::SteamRootFolders(home.path())[0], home.Child(".steam/steam"));
  // The link and its target are two names; the file names the target again.
  EXPECT_EQ((Paths{home.Child(".steam/steam"), steam, library.path()}),
            win::SteamLibraryFolders(home.path()));

  // A FIFO in the file's place is passed over, not waited on.
  ASSERT_EQ(0, unlink((steam + "/steamapps/libraryfolders.vdf").c_str()));
  // A blocking open of a FIFO for reading waits for a writer. The expected result shows the file's
  // libraries simply drop out while Steam's own folders stay.
  ASSERT_EQ(0, mkfifo((steam + "/steamapps/libraryfolders.vdf").c_str(), 0600));
  EXPECT_EQ((Paths{home.Child(".steam/steam"), steam}), win::SteamLibraryFolders(home.path()));

  // An empty home folder yields no folders at all.
  EXPECT_EQ(Paths{}, win::SteamLibraryFolders(""));
}

}  // namespace
