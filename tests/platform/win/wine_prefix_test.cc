/*
 * Checks how the game's Wine prefix is found and used. FindGamePrefix looks in $WINEPREFIX, the
 * prefix holding the game_path setting, ~/.wine and each launcher's prefix folders, then in
 * Steam's compatdata folders, including those of listed libraries. It returns the chosen folder,
 * its Documents folder and every place looked in. Among several prefixes holding the game, the one
 * with the newest replay wins, and failing that the earlier place. Further tests cover
 * PrefixHoldingPath, GameProgramEnvironment, and WindowsPathFromUnixPath, which maps Unix paths to
 * drive letters through dosdevices links.
 */
#include "platform/win/wine_prefix.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
#include "tests/support/launcher_home.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::LauncherHome;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;
using testing_support::WriteFile;

// These times only order the replays; kNewer is 86400 seconds after kOlder.
constexpr time_t kOlder = 1700000000;
constexpr time_t kNewer = 1700086400;

// Prefix folders relative to the home folder, each under one of the search patterns; kProton sits
// in compatdata under Steam's own folder.
const char kLutris[] = "Games/battlenet";
const char kBottles[] = ".local/share/bottles/bottles/Battle.net";
const char kFlatpakBottles[] = ".var/app/com.usebottles.bottles/data/bottles/bottles/bnet";
const char kPlayOnLinux[] = ".PlayOnLinux/wineprefix/HeroesOfTheStorm";
const char kProton[] = ".local/share/Steam/steamapps/compatdata/2805730123/pfx";

// One home tree, the game_path setting, and the prefix and Documents folder
// the search must name (relative to the home folder).
struct Layout {
  // label names the case in traces, and build fills the home tree. game_path yields the setting,
  // or empty for none. prefix and documents are the expected results, relative to home, with
  // documents empty when none is expected.
  const char* label;
  std::function<void(LauncherHome&)> build;
  std::function<std::string(LauncherHome&)> game_path;
  std::string prefix;
  std::string documents;
};

std::string NoSetting(LauncherHome&) { return std::string(); }

// Builds <prefix>/drive_c/users/<user>/Documents, the Documents folder expected for that user.
std::string Users(const std::string& prefix, const std::string& user) {
  return prefix + "/drive_c/users/" + user + "/Documents";
}

TEST(GamePrefixTest, EachLaunchersPrefixIsFoundWithTheGamesDocuments) {
  const std::vector<Layout> layouts = {
      {"plain ~/.wine", [](LauncherHome& h) { h.AddGamePrefix(h.Path(".wine")); }, NoSetting,
       ".wine", Users(".wine", "tester")},
      {"Lutris", [](LauncherHome& h) { h.AddGamePrefix(h.Path(kLutris)); }, NoSetting, kLutris,
       Users(kLutris, "tester")},
      {"Bottles", [](LauncherHome& h) { h.AddGamePrefix(h.Path(kBottles)); }, NoSetting, kBottles,
       Users(kBottles, "tester")},
      {"Flatpak Bottles", [](LauncherHome& h) { h.AddGamePrefix(h.Path(kFlatpakBottles)); },
       NoSetting, kFlatpakBottles, Users(kFlatpakBottles, "tester")},
      {"PlayOnLinux", [](LauncherHome& h) { h.AddGamePrefix(h.Path(kPlayOnLinux)); }, NoSetting,
       kPlayOnLinux, Users(kPlayOnLinux, "tester")},
      {"Proton with steamuser",
       [](LauncherHome& h) {
         h.AddGamePrefix(h.Path(kProton), "steamuser");
         // Steam's usual link; the prefix is still found once, by the
         // first name that reaches it.
         ASSERT_EQ(0u, CreateDirectoryTree(h.Path(".steam")));
         ASSERT_EQ(0,
                   symlink(h.Path(".local/share/Steam").c_str(), h.Path(".steam/steam").c_str()));
       },
       NoSetting, ".steam/steam/steamapps/compatdata/2805730123/pfx",
       Users(".steam/steam/steamapps/compatdata/2805730123/pfx", "steamuser")},
      {"Proton in a library libraryfolders.vdf adds",
       [](LauncherHome& h) {
         // This prefix lies outside every fixed pattern and is reachable only through the library
         // listed in libraryfolders.vdf. The listed path ends in a slash, yet the expected folder
         // has no doubled slash.
         h.AddGamePrefix(h.Path("disk/SteamLibrary/steamapps/compatdata/77/pfx"), "steamuser");
         ASSERT_EQ(0u, CreateDirectoryTree(h.Path(".local/share/Steam/steamapps")));
         WriteFile(h.Path(".local/share/Steam/steamapps/libraryfolders.vdf"),
                   "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" +
                       h.Path(".local/share/Steam") + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                       h.Path("disk/SteamLibrary") +
                       "/\"\n\t\t\"apps\" { \"77\" \"1\" }\n\t}\n}\n");
       },
       NoSetting, "disk/SteamLibrary/steamapps/compatdata/77/pfx",
       Users("disk/SteamLibrary/steamapps/compatdata/77/pfx", "steamuser")},
      {"Documents linked to the desktop's",
       [](LauncherHome& h) { h.AddLinkedGamePrefix(h.Path(kLutris)); }, NoSetting, kLutris,
       Users(kLutris, "tester")},
      {"two prefixes: the newer replay wins over the earlier place",
       [](LauncherHome& h) {
         // Both prefixes hold the game. ~/.wine comes first in the search, but Bottles has the
         // newer replay, so Bottles wins.
         h.AddReplay(h.AddGamePrefix(h.Path(".wine")), "old.StormReplay", kOlder);
         h.AddReplay(h.AddGamePrefix(h.Path(kBottles)), "new.StormReplay", kNewer);
       },
       NoSetting, kBottles, Users(kBottles, "tester")},
      {"two prefixes: the newer replay wins over the later place",
       [](LauncherHome& h) {
         // Here Lutris is searched before Proton and also has the newer replay, so place and
         // replay agree.
         h.AddReplay(h.AddGamePrefix(h.Path(kLutris)), "new.StormReplay", kNewer);
         h.AddReplay(h.AddGamePrefix(h.Path(kProton), "steamuser"), "old.StormReplay", kOlder);
       },
       NoSetting, kLutris, Users(kLutris, "tester")},
      {"two prefixes without replays: the earlier place",
       [](LauncherHome& h) {
         h.AddGamePrefix(h.Path(kPlayOnLinux));
         h.AddGamePrefix(h.Path(kLutris));
       },
       NoSetting, kLutris, Users(kLutris, "tester")},
      {"the game_path setting in a prefix no other rule finds",
       [](LauncherHome& h) {
         // The setting's prefix wins although Lutris holds a newer replay. The setting ends in a
         // slash and points deep inside drive_c.
         h.AddGamePrefix(h.Path("wine-prefixes/hots"));
         h.AddReplay(h.AddGamePrefix(h.Path(kLutris)), "newer.StormReplay", kNewer);
       },
       [](LauncherHome& h) {
         return h.Path("wine-prefixes/hots/drive_c/Program Files (x86)/Heroes of the Storm/");
       },
       "wine-prefixes/hots", Users("wine-prefixes/hots", "tester")},
      {"users: the own name before steamuser",
       [](LauncherHome& h) {
         // One prefix holds both user folders; the own name, tester, is chosen over steamuser.
         h.AddGamePrefix(h.Path(kLutris), "steamuser");
         h.AddGamePrefix(h.Path(kLutris), "tester");
       },
       NoSetting, kLutris, Users(kLutris, "tester")},
      {"users: any other, but never Public",
       [](LauncherHome& h) {
         // Lutris is searched first but has only a Public user, which never counts, so the Bottles
         // prefix and its user someone are chosen.
         h.AddGamePrefix(h.Path(kLutris), "Public");
         h.AddGamePrefix(h.Path(kBottles), "someone");
       },
       NoSetting, kBottles, Users(kBottles, "someone")},
      {"a file named like the game's folder does not count",
       [](LauncherHome& h) {
         // Lutris's Documents holds a plain file named after the game's folder; only a folder
         // counts, so PlayOnLinux is chosen.
         ASSERT_EQ(0u, CreateDirectoryTree(Users(h.Path(kLutris), "tester")));
         WriteFile(Users(h.Path(kLutris), "tester") + "/Heroes of the Storm", "");
         h.AddGamePrefix(h.Path(kPlayOnLinux));
       },
       NoSetting, kPlayOnLinux, Users(kPlayOnLinux, "tester")},
      // Without a prefix holding the game: no Documents, and the prefix
      // the game's programs would run in.
      {"none at all", [](LauncherHome&) {}, NoSetting, ".wine", ""},
      {"none, but a game_path in a prefix",
       [](LauncherHome& h) { ASSERT_EQ(0u, CreateDirectoryTree(h.Path("p/drive_c/Games/HotS"))); },
       [](LauncherHome& h) { return h.Path("p/drive_c/Games/HotS"); }, "p", ""},
  };
  // Each layout gets a fresh home, so no case sees another's files.
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.label);
    LauncherHome home;
    layout.build(home);
    const win::GamePrefix found = win::FindGamePrefix(layout.game_path(home));
    EXPECT_EQ(home.Path(layout.prefix), found.folder);
    EXPECT_EQ(layout.documents.empty() ? "" : home.Path(layout.documents), found.documents);
  }
}

// Nothing holds the game here, so places lists every place searched, in order. It starts with
// $WINEPREFIX, its trailing slash cut, then the setting's prefix and ~/.wine. The launchers'
// wildcard patterns and Steam's compatdata patterns follow, and the library from
// libraryfolders.vdf comes last.
TEST(GamePrefixTest, EveryPlaceLookedInIsNamedInOrder) {
  LauncherHome home;
  TempDir setting_prefix;
  const std::string library = home.Path("disk/SteamLibrary");
  ASSERT_EQ(0u, CreateDirectoryTree(library));
  ASSERT_EQ(0u, CreateDirectoryTree(home.Path(".local/share/Steam/steamapps")));
  WriteFile(home.Path(".local/share/Steam/steamapps/libraryfolders.vdf"),
            "\"libraryfolders\" { \"1\" { \"path\" \"" + library + "\" } }");
  ScopedEnvVar wine("WINEPREFIX", home.Path("env-prefix") + "/");

  const win::GamePrefix found =
      win::FindGamePrefix(setting_prefix.path() + "/drive_c/Program Files/HotS");
  const std::vector<std::string> expected = {
      home.Path("env-prefix"),
      setting_prefix.path(),
      home.Path(".wine"),
      home.Path("Games/*"),
      home.Path(".local/share/bottles/bottles/*"),
      home.Path(".var/app/com.usebottles.bottles/data/bottles/bottles/*"),
      home.Path(".PlayOnLinux/wineprefix/*"),
      home.Path(".steam/steam/steamapps/compatdata/*/pfx"),
      home.Path(".local/share/Steam/steamapps/compatdata/*/pfx"),
      home.Path(".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/*/pfx"),
      library + "/steamapps/compatdata/*/pfx",
  };
  EXPECT_EQ(expected, found.places);
  EXPECT_EQ("", found.documents);
  // The setting names the prefix the game's programs run in.
  EXPECT_EQ(setting_prefix.path(), found.folder);
}

// A prefix named on purpose, by $WINEPREFIX or by the setting, that holds the game wins over the
// search even when another prefix has a newer replay.
TEST(GamePrefixTest, APrefixNamedOnPurposeWinsWhenItHoldsTheGame) {
  LauncherHome home;
  home.AddReplay(home.AddGamePrefix(home.Path(kLutris)), "newer.StormReplay", kNewer);
  const std::string chosen = home.Path("chosen");
  home.AddReplay(home.AddGamePrefix(chosen), "older.StormReplay", kOlder);
  {
    ScopedEnvVar wine("WINEPREFIX", chosen);
    const win::GamePrefix found = win::FindGamePrefix(std::string());
    EXPECT_EQ(chosen, found.folder);
    // Nothing else was looked in.
    EXPECT_EQ(std::vector<std::string>{chosen}, found.places);
  }
  // $WINEPREFIX without the game gives way to the setting, and then to
  // the search.
  ScopedEnvVar wine("WINEPREFIX", home.Path("empty-prefix"));
  // This $WINEPREFIX lacks the game, so the setting's prefix, chosen, is taken. With no setting
  // the search runs and Lutris wins by its newer replay.
  EXPECT_EQ(chosen, win::FindGamePrefix(chosen + "/drive_c/x").folder);
  EXPECT_EQ(home.Path(kLutris), win::FindGamePrefix(std::string()).folder);
  // With no prefix holding the game, $WINEPREFIX is the one programs use.
  testing_support::RemoveTree(home.Path("Games"));
  testing_support::RemoveTree(chosen);
  EXPECT_EQ(home.Path("empty-prefix"), win::FindGamePrefix(std::string()).folder);
}

// The newest replay is looked for only among files ending in .StormReplay, in that case, inside
// the tree AddReplay writes to, without following links. Each newer file planted in Lutris breaks
// one of these rules, so Bottles' older replay still wins.
TEST(GamePrefixTest, TheNewestReplayIsLookedForOnlyInTheReplayTree) {
  LauncherHome home;
  const std::string lutris = home.AddGamePrefix(home.Path(kLutris));
  const std::string bottles = home.AddGamePrefix(home.Path(kBottles));
  home.AddReplay(bottles, "a.StormReplay", kOlder);
  // Newer files that are no replays, or lie outside the replay folder, or
  // are reached through a link, do not count.
  home.AddReplay(lutris, "notes.txt", kNewer);
  home.AddReplay(lutris, "lower.stormreplay", kNewer);
  WriteFile(lutris + "/Heroes of the Storm/elsewhere.StormReplay", "");
  // The link points at Bottles' prefix; following it would credit Bottles' replay to Lutris.
  ASSERT_EQ(0, symlink(bottles.c_str(), (lutris + "/Heroes of the Storm/Accounts/loop").c_str()));
  EXPECT_EQ(home.Path(kBottles), win::FindGamePrefix(std::string()).folder);
}

// PrefixHoldingPath takes the folder above the last whole drive_c component, and that folder must
// be absolute and non-empty. So /drive_c/game, relative paths, Windows paths and names that merely
// contain drive_c all give empty.
TEST(GamePrefixTest, ThePrefixHoldingAPathIsTheFolderAboveDriveC) {
  const struct {
    const char* path;
    const char* prefix;
  } cases[] = {
      {"/home/me/Games/battlenet/drive_c/Program Files (x86)/Heroes of the Storm",
       "/home/me/Games/battlenet"},
      {"/p/drive_c", "/p"},
      {"/p/drive_c/", "/p"},
      {"/a/drive_c/b/drive_c/c", "/a/drive_c/b"},
      {"/p/drive_cx/game", ""},
      {"/p/x_drive_c/game", ""},
      {"/drive_c/game", ""},
      {"relative/drive_c/game", ""},
      {"C:\\Program Files", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.prefix, win::PrefixHoldingPath(c.path)) << c.path;
}

// GameProgramEnvironment returns the process environment with exactly one WINEPREFIX entry, set to
// the given prefix; other variables pass through.
TEST(GamePrefixTest, TheGamesProgramsStartInThePrefix) {
  ScopedEnvVar wine("WINEPREFIX", "/somewhere/else");
  ScopedEnvVar other("TAMBLIN_TEST_MARK", "kept");
  const std::vector<std::string> environment = win::GameProgramEnvironment("/home/me/.wine");
  const auto has = [&](const std::string& entry) {
    return std::count(environment.begin(), environment.end(), entry);
  };
  EXPECT_EQ(1, has("WINEPREFIX=/home/me/.wine"));
  EXPECT_EQ(0, has("WINEPREFIX=/somewhere/else"));
  EXPECT_EQ(1, has("TAMBLIN_TEST_MARK=kept"));
  // Without a prefix the environment stays as it is.
  const std::vector<std::string> unchanged = win::GameProgramEnvironment(std::string());
  EXPECT_EQ(1, std::count(unchanged.begin(), unchanged.end(), "WINEPREFIX=/somewhere/else"));
}

// WindowsPathFromUnixPath resolves the path and picks the drive whose dosdevices link target is
// the nearest folder above it. Here c: is a relative link to ../drive_c, d: points at the games
// folder and z: at /.
TEST(GamePrefixTest, PathsGetTheDriveOfTheFolderHoldingThem) {
  TempDir dir;
  const std::string prefix = dir.Child("prefix");
  const std::string games = dir.Child("games");
  ASSERT_EQ(0u, CreateDirectoryTree(prefix + "/drive_c/users/tester"));
  ASSERT_EQ(0u, CreateDirectoryTree(prefix + "/dosdevices"));
  ASSERT_EQ(0u, CreateDirectoryTree(games + "/HotS"));
  ASSERT_EQ(0, symlink("../drive_c", (prefix + "/dosdevices/c:").c_str()));
  ASSERT_EQ(0, symlink(games.c_str(), (prefix + "/dosdevices/d:").c_str()));
  ASSERT_EQ(0, symlink("/", (prefix + "/dosdevices/z:").c_str()));
  // A link inside the drive to a folder outside it: the file's own place counts.
  ASSERT_EQ(0, symlink(games.c_str(), (prefix + "/drive_c/users/tester/games").c_str()));
  char resolved[PATH_MAX];
  // The temporary folder may be reached through a link, so the expected Z: path is built from its
  // resolved form.
  ASSERT_NE(nullptr, realpath(dir.path().c_str(), resolved));
  std::string outside = std::string(resolved) + "/elsewhere/a b.StormReplay";
  std::string outside_windows = "Z:" + outside;
  std::replace(outside_windows.begin(), outside_windows.end(), '/', '\\');
  struct Case {
    std::string unix_path;
    std::string windows_path;
  };
  const Case cases[] = {
      {prefix + "/drive_c/users/tester/录像 \"1\".StormReplay",
       "C:\\users\\tester\\录像 \"1\".StormReplay"},
      {prefix + "/drive_c", "C:\\"},
      {games + "/HotS/x.StormReplay", "D:\\HotS\\x.StormReplay"},
      {prefix + "/drive_c/users/tester/games/HotS", "D:\\HotS"},
      {outside, outside_windows},
      {"relative/path", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.windows_path, win::WindowsPathFromUnixPath(prefix, c.unix_path)) << c.unix_path;
  }
  // Without drives (or without a prefix) everything is on Z:.
  EXPECT_EQ("Z:\\tmp\\a", win::WindowsPathFromUnixPath("", "/tmp/a"));
  EXPECT_EQ("Z:\\", win::WindowsPathFromUnixPath(dir.Child("none"), "/"));
}

}  // namespace
