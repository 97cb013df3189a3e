/*
 * Builds home trees with LauncherHome, one per layout of Wine prefixes, and checks that the replay
 * folder, the replay list, the game folder and the association all come from the same prefix. Each
 * Layout's build fills a fresh home and returns an Expected, which the loop compares with
 * GetReplayFolder, ListReplaysJson, FindGameFolder and GetGameDirFromAssociation for the prefix
 * that win::FindGamePrefix picks. Further tests cover the shortened folder text and the notice
 * DescribeReplayFolder gives when a folder is or is not found.
 */
#include "app/replay/replay_folder.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/replay/replay_list.h"
#include "app/settings/game_association.h"
#include "app/settings/game_folder.h"
#include "foundation/directory_tree.h"
#include "tests/support/launcher_home.h"
#include "tests/support/scoped_env_var.h"

namespace {

using testing_support::LauncherHome;

// kNewer is kOlder plus 86400 seconds, one day later; these are replay times used to choose
// between two prefixes.
constexpr time_t kOlder = 1700000000;
constexpr time_t kNewer = 1700086400;

// Collects each item's "localpath" in list order; if the text fails to parse, the failure is
// reported and the null value yields an empty vector.
std::vector<std::string> ListedPaths(const std::string& game_path) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  const std::string text = ListReplaysJson(game_path);
  Json::Value list;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &list, &errors)) << errors;
  std::vector<std::string> paths;
  for (const Json::Value& item : list) paths.push_back(item["localpath"].asString());
  return paths;
}

// What a home tree must give: the replays listed, the game folder found
// and the association read, all from the prefix in use.
struct Expected {
  std::string replay_folder;
  std::vector<std::string> replays;
  std::string game_folder;
  std::string associated;
  // An empty game_path means no setting was given; the empty defaults of every field are what the
  // "none at all" layout expects.
  std::string game_path;
};

struct Layout {
  const char* label;
  std::function<Expected(LauncherHome&)> build;
};

// The game installed in `prefix` and a replay in its `documents`; what the
// prefix gives when it is the one in use.
Expected InUse(LauncherHome& home, const std::string& prefix, const std::string& documents,
               time_t time) {
  Expected expected;
  expected.replay_folder = documents + "/Heroes of the Storm/Accounts";
  // The list must hold exactly this one replay.
  expected.replays = {home.AddReplay(documents, "x.StormReplay", time)};
  expected.game_folder = home.InstallGame(prefix);
  // InstallGame's folder is what the association is expected to point to.
  expected.associated = expected.game_folder;
  return expected;
}

Expected GamePrefixWithReplay(LauncherHome& home, const std::string& prefix,
                              const std::string& user, time_t time) {
  // AddGamePrefix returns the user's Documents folder inside the prefix, which is where the replay
  // goes.
  return InUse(home, prefix, home.AddGamePrefix(prefix, user), time);
}

TEST(ReplayFolderTest, TheListTheGameFolderAndTheAssociationComeFromThePrefixInUse) {
  const std::vector<Layout> layouts = {
      {"plain ~/.wine",
       [](LauncherHome& h) { return GamePrefixWithReplay(h, h.Path(".wine"), "tester", kOlder); }},
      {"Lutris",
       [](LauncherHome& h) {
         return GamePrefixWithReplay(h, h.Path("Games/battlenet"), "tester", kOlder);
       }},
      {"Bottles",
       [](LauncherHome& h) {
         return GamePrefixWithReplay(h, h.Path(".local/share/bottles/bottles/bnet"), "tester",
                                     kOlder);
       }},
      {"Proton",
       [](LauncherHome& h) {
         return GamePrefixWithReplay(h, h.Path(".local/share/Steam/steamapps/compatdata/123/pfx"),
                                     "steamuser", kOlder);
       }},
      {"Documents linked to the desktop's",
       [](LauncherHome& h) {
         const std::string prefix = h.Path("Games/battlenet");
         return InUse(h, prefix, h.AddLinkedGamePrefix(prefix), kOlder);
       }},
      {"two prefixes: the one with the newer replay",
       [](LauncherHome& h) {
         GamePrefixWithReplay(h, h.Path(".wine"), "tester", kOlder);
         // The first prefix's replay is a day older, so the second prefix wins and its Expected is
         // the one returned.
         return GamePrefixWithReplay(h, h.Path("Games/battlenet"), "tester", kNewer);
       }},
      {"the game_path setting in a prefix no other rule finds",
       [](LauncherHome& h) {
         GamePrefixWithReplay(h, h.Path("Games/battlenet"), "tester", kNewer);
         // By replay time the first prefix would win, but the game_path setting points into
         // prefixes/hots, which makes that prefix the one in use.
         Expected expected = GamePrefixWithReplay(h, h.Path("prefixes/hots"), "tester", kOlder);
         expected.game_path =
             h.Path("prefixes/hots/drive_c/Program Files (x86)/Heroes of the Storm");
         return expected;
       }},
      {"the game installed without an association",
       [](LauncherHome& h) {
         const std::string prefix = h.Path("Games/battlenet");
         Expected expected = GamePrefixWithReplay(h, prefix, "tester", kOlder);
         // Removing user.reg drops the association, yet the game folder is still found at its
         // install path.
         EXPECT_EQ(0, unlink((prefix + "/user.reg").c_str()));
         expected.associated = "";
         expected.game_folder = prefix + "/drive_c/Program Files (x86)/Heroes of the Storm";
         return expected;
       }},
      {"none at all: the desktop's Documents",
       [](LauncherHome& h) {
         // Nothing is created, so the replay folder falls back to the desktop's Documents even
         // though it does not exist.
         Expected expected;
         expected.replay_folder = h.Path("Documents/Heroes of the Storm/Accounts");
         return expected;
       }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.label);
    // A fresh home for each layout keeps the prefixes of one layout out of the next.
    LauncherHome home;
    const Expected expected = layout.build(home);
    EXPECT_EQ(expected.replay_folder, GetReplayFolder(expected.game_path));
    EXPECT_EQ(expected.replays, ListedPaths(expected.game_path));
    EXPECT_EQ(expected.game_folder, FindGameFolder(expected.game_path));
    EXPECT_EQ(expected.associated,
              GetGameDirFromAssociation(win::FindGamePrefix(expected.game_path).folder));
  }
}

TEST(ReplayFolderTest, TheFolderIsShownShortened) {
  const std::string home = "/home/me";
  const struct {
    const char* path;
    const char* shown;
  } cases[] = {
      {"/home/me/Games/battlenet/drive_c/users/me/Documents/Heroes of the Storm/Accounts",
       "~/Games/battlenet/…/Accounts"},
      {"/home/me/Documents/Heroes of the Storm/Accounts",
       "~/Documents/Heroes of the Storm/Accounts"},
      {"/home/me/a/b/c/d", "~/a/b/c/d"},
      {"/home/me/a/b/c/d/e", "~/a/b/…/e"},
      {"/mnt/games/SteamLibrary/steamapps/compatdata/1/pfx/x/Accounts", "/mnt/games/…/Accounts"},
      {"/home/meadow/x", "/home/meadow/x"},
      {"/home/me", "~"},
  };
  // Home becomes "~" only on a whole-component match, so "/home/meadow" is left alone. More than
  // four components after the root are cut to the first two, "…" and the last, so "~/a/b/c/d/e"
  // becomes "~/a/b/…/e".
  for (const auto& c : cases) EXPECT_EQ(c.shown, ShortFolderText(c.path, home)) << c.path;
  // With an empty home nothing is replaced or shortened.
  EXPECT_EQ("/home/me/x", ShortFolderText("/home/me/x", ""));
}

TEST(ReplayFolderTest, ThePageHearsTheFolderOrWhereItWasLookedFor) {
  LauncherHome home;
  // Even when nothing is found, folder names the desktop's Documents fallback, and text lists the
  // places searched, in order.
  ReplayFolderNotice notice = DescribeReplayFolder(std::string());
  EXPECT_FALSE(notice.found);
  EXPECT_EQ(home.Path("Documents/Heroes of the Storm/Accounts"), notice.folder);
  EXPECT_EQ(
      "已查找以下位置，均未找到游戏的录像文件夹：~/.wine、~/Games/*、~/.local/share/bottles/"
      "bottles/*、"
      "~/.var/app/com.usebottles.bottles/data/bottles/bottles/*、~/.PlayOnLinux/wineprefix/*、"
      "~/.steam/steam/steamapps/compatdata/*/pfx、~/.local/share/Steam/steamapps/compatdata/*/pfx、"
      "~/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/*/pfx、"
      "~/Documents",
      notice.text);
  {
    // $WINEPREFIX and the setting are named first when they are given.
    testing_support::ScopedEnvVar wine("WINEPREFIX", "/opt/wine");
    // The prefix is taken from the part of the setting before drive_c, so
    // "/srv/prefix/drive_c/Games/HotS" gives "/srv/prefix"; the searched places start with
    // $WINEPREFIX and then this prefix.
    notice = DescribeReplayFolder("/srv/prefix/drive_c/Games/HotS");
    EXPECT_EQ(0u,
              notice.text.find(
                  "已查找以下位置，均未找到游戏的录像文件夹：/opt/wine、/srv/prefix、~/.wine、"))
        << notice.text;
  }

  // A replay folder in the desktop's Documents is the one listed.
  ASSERT_EQ(0u, CreateDirectoryTree(home.Path("Documents/Heroes of the Storm/Accounts")));
  // Once the folder exists, the notice is found and its text is the shortened path.
  notice = DescribeReplayFolder(std::string());
  EXPECT_TRUE(notice.found);
  EXPECT_EQ("~/Documents/Heroes of the Storm/Accounts", notice.text);

  // The prefix's Documents holding the game's folder is found even before
  // the game wrote its first replay.
  const std::string documents = home.AddGamePrefix(home.Path("Games/battlenet"));
  // Only Accounts is removed; the game's folder left in the prefix's Documents is enough for the
  // prefix to be chosen over the desktop's Documents, whose Accounts still exists.
  ASSERT_EQ(0, rmdir((documents + "/Heroes of the Storm/Accounts").c_str()));
  notice = DescribeReplayFolder(std::string());
  EXPECT_TRUE(notice.found);
  EXPECT_EQ(documents + "/Heroes of the Storm/Accounts", notice.folder);
  EXPECT_EQ("~/Games/battlenet/…/Accounts", notice.text);
}

}  // namespace
