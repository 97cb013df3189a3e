/*
 * Tests for finding the game. Path helpers must join names under a game folder and give nothing
 * for an empty folder. A folder counts as the game only with its program file, and a build as
 * installed only with its program. The Wine prefix's .StormReplay association must be read from
 * user.reg. FindGameFolder must prefer the association, then an existing setting folder, then the
 * prefix's default folder.
 */
#include "app/settings/game_installation.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "app/settings/game_association.h"
#include "app/settings/game_folder.h"
#include "foundation/directory_tree.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

TEST(GameInstallationTest, NamesEveryPathUnderTheGameFolder) {
  const std::string game = "/games/Heroes of the Storm";
  EXPECT_EQ(game + "/Support/HeroesSwitcher.exe", GameSwitcherPath(game, false));
  // A trailing slash on the folder does not double the separator, and the 64-bit flag picks the
  // Support64 switcher.
  EXPECT_EQ(game + "/Support64/HeroesSwitcher_x64.exe", GameSwitcherPath(game + "/", true));
  EXPECT_EQ(game + "/Versions/Base73016/HeroesOfTheStorm.exe", BuildProgramPath(game, 73016));
  // Build 0 still names a folder, Base0.
  EXPECT_EQ(game + "/Versions/Base0/HeroesOfTheStorm.exe", BuildProgramPath(game, 0));
  EXPECT_EQ(game + "/Heroes of the Storm.exe", GameProgramPath(game));
  EXPECT_STREQ("HeroesOfTheStorm.exe", GameProcessName(false));
  EXPECT_STREQ("HeroesOfTheStorm_x64.exe", GameProcessName(true));
  // No folder, no path: never a path relative to wherever we run.
  EXPECT_EQ("", GameSwitcherPath("", true));
  EXPECT_EQ("", BuildProgramPath("", 1));
  EXPECT_EQ("", GameProgramPath(""));
}

TEST(GameInstallationTest, TellsAGameFolderAndItsInstalledBuilds) {
  TempDir game;
  EXPECT_FALSE(IsGameFolder(game.path()));
  EXPECT_FALSE(IsGameFolder(""));
  // The program file alone, whatever its contents, makes the folder a game folder.
  WriteFile(game.Child("Heroes of the Storm.exe"), "MZ");
  EXPECT_TRUE(IsGameFolder(game.path()));

  ASSERT_EQ(0u, CreateDirectoryTree(game.Child("Versions/Base73016")));
  EXPECT_FALSE(IsBuildInstalled(game.path(), 73016));  // the folder alone is not enough
  WriteFile(game.Child("Versions/Base73016/HeroesOfTheStorm.exe"), "MZ");
  EXPECT_TRUE(IsBuildInstalled(game.path(), 73016));
  // 7301 names a different folder even though it is a prefix of 73016.
  EXPECT_FALSE(IsBuildInstalled(game.path(), 7301));
  EXPECT_FALSE(IsBuildInstalled("", 73016));
}

// The game installed in the test's Wine prefix.
class GameFolderTest : public ::testing::Test {
 protected:
  // Installs the game's Support folder and switcher in the prefix, links dosdevices/c: to drive_c
  // so that C: paths resolve, and writes a user.reg mapping .StormReplay to a class whose open
  // command is the given text. The folder is returned resolved by realpath to match what the
  // association code returns.
  std::string InstallGame(const std::string& command) {
    const std::string prefix = folders_.wine_prefix();
    const std::string game = prefix + "/drive_c/Program Files (x86)/Heroes of the Storm";
    EXPECT_EQ(0u, CreateDirectoryTree(game + "/Support"));
    WriteFile(game + "/Support/HeroesSwitcher.exe", "MZ");
    EXPECT_EQ(0u, CreateDirectoryTree(prefix + "/dosdevices"));
    symlink("../drive_c", (prefix + "/dosdevices/c:").c_str());
    WriteFile(prefix + "/user.reg",
              "WINE REGISTRY Version 2\n\n"
              "[Software\\\\Classes\\\\.StormReplay]\n@=\"Blizzard.StormReplay\"\n\n"
              "[Software\\\\Classes\\\\Blizzard.StormReplay\\\\shell\\\\open\\\\command]\n"
              "@=\"" +
                  command + "\"\n");
    char resolved[PATH_MAX];
    EXPECT_NE(nullptr, realpath(game.c_str(), resolved));
    return resolved;
  }

  testing_support::PrivateSettingsFolders folders_;
};

TEST_F(GameFolderTest, TheAssociationLeadsToTheGameFolder) {
  // Before any install the prefix has no association.
  EXPECT_EQ("", GetGameDirFromAssociation(folders_.wine_prefix()));
  const std::string game = InstallGame(
      "\\\"C:\\\\Program Files (x86)\\\\Heroes of the Storm\\\\Support\\\\HeroesSwitcher.exe\\\" "
      "\\\"%1\\\"");
  const std::string prefix = folders_.wine_prefix();
  EXPECT_EQ(game + "/Support/HeroesSwitcher.exe",
            GetStormReplayAssocExecutable(prefix, ".StormReplay"));
  EXPECT_EQ(game, GetGameDirFromAssociation(prefix));
  // An extension without an entry gives no program.
  EXPECT_EQ("", GetStormReplayAssocExecutable(prefix, ".txt"));
  EXPECT_EQ("", GetGameDirFromAssociation(""));
}

TEST_F(GameFolderTest, AProgramPathTooLongForWindowsIsNoAnswer) {
  const std::string long_name(300, 'x');
  // The 300-character folder name pushes the program path past the Windows length limit.
  InstallGame("C:\\\\" + long_name + "\\\\Support\\\\HeroesSwitcher.exe");
  EXPECT_EQ("", GetStormReplayAssocExecutable(folders_.wine_prefix(), ".StormReplay"));
  EXPECT_EQ("", GetGameDirFromAssociation(folders_.wine_prefix()));
}

TEST_F(GameFolderTest, TheAssociationComesFirstThenTheSetting) {
  TempDir setting_folder;
  // Without an association, an existing setting folder is taken as it is, with no check for the
  // game program; a missing or empty one gives nothing.
  EXPECT_EQ(setting_folder.path(), FindGameFolder(setting_folder.path()));
  EXPECT_EQ("", FindGameFolder(setting_folder.Child("missing")));
  EXPECT_EQ("", FindGameFolder(""));

  const std::string game = InstallGame(
      "\\\"C:\\\\Program Files (x86)\\\\Heroes of the Storm\\\\Support\\\\HeroesSwitcher.exe\\\"");
  // An association to an existing folder wins over the setting.
  EXPECT_EQ(game, FindGameFolder(setting_folder.path()));
  EXPECT_EQ(game, FindGameFolder(""));

  // An association whose folder is gone gives way to the setting.
  testing_support::RemoveTree(folders_.wine_prefix() + "/drive_c/Program Files (x86)");
  EXPECT_EQ(setting_folder.path(), FindGameFolder(setting_folder.path()));
}

// Without an association, and with a setting that names nothing, the game
// is looked for where its installer puts it in the prefix.
TEST_F(GameFolderTest, ThePrefixsOwnGameFolderComesLast) {
  const std::string prefix = folders_.wine_prefix();
  // The default folder lies at kPrefixGameFolder under the prefix.
  const std::string game = prefix + "/" + kPrefixGameFolder;
  ASSERT_EQ(0u, CreateDirectoryTree(game));
  // A folder without the game's program is not the game.
  EXPECT_EQ("", PrefixDefaultGameFolder(prefix));
  EXPECT_EQ("", FindGameFolder(""));

  WriteFile(game + "/Heroes of the Storm.exe", "MZ");
  EXPECT_EQ(game, PrefixDefaultGameFolder(prefix));
  EXPECT_EQ("", PrefixDefaultGameFolder(""));
  EXPECT_EQ(game, FindGameFolder(""));
  TempDir setting_folder;
  // A setting naming a missing folder falls through to the prefix's default folder.
  EXPECT_EQ(game, FindGameFolder(setting_folder.Child("missing")));
  // A setting that names something still comes before it.
  EXPECT_EQ(setting_folder.path(), FindGameFolder(setting_folder.path()));
}

}  // namespace
