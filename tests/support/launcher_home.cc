/*
 * Lays out fake Wine prefixes inside the test's private home. It builds Documents trees holding
 * the game's Accounts folder, a prefix Documents that links into the home's own Documents, replay
 * files with chosen modification times, and an installed game with its registry entry. Each
 * filesystem call is checked with a non-fatal expectation, so a failed step is reported and the
 * test carries on.
 */
#include "tests/support/launcher_home.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"

namespace testing_support {

// An out-of-class definition is needed before C++17, since kUser is used here through pointers and
// string concatenation.
constexpr char LauncherHome::kUser[];

std::string LauncherHome::AddGamePrefix(const std::string& prefix, const std::string& user) {
  const std::string documents = prefix + "/drive_c/users/" + user + "/Documents";
  EXPECT_EQ(0u, CreateDirectoryTree(documents + "/Heroes of the Storm/Accounts"));
  EXPECT_EQ(0u, CreateDirectoryTree(prefix + "/drive_c/users/Public/Documents"));
  return documents;
}

std::string LauncherHome::AddLinkedGamePrefix(const std::string& prefix) {
  const std::string users = prefix + "/drive_c/users/" + kUser;
  EXPECT_EQ(0u, CreateDirectoryTree(users));
  // The game's folder lives in the home's own Documents; the prefix only links to it.
  EXPECT_EQ(0u, CreateDirectoryTree(Path("Documents/Heroes of the Storm/Accounts")));
  const std::string link = users + "/Documents";
  EXPECT_EQ(0, symlink(Path("Documents").c_str(), link.c_str())) << link;
  return link;
}

std::string LauncherHome::AddReplay(const std::string& documents, const std::string& name,
                                    time_t time) {
  const std::string folder =
      documents + "/Heroes of the Storm/Accounts/12345678/2-Hero-1-1234567/Replays/Multiplayer";
  EXPECT_EQ(0u, CreateDirectoryTree(folder));
  const std::string path = folder + "/" + name;
  WriteFile(path, "replay");
  // Access and modification times both become `time`, with zero nanoseconds.
  const timespec times[2] = {{time, 0}, {time, 0}};
  EXPECT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
  return path;
}

std::string InstallGameInPrefix(const std::string& prefix) {
  const std::string game = prefix + "/drive_c/Program Files (x86)/Heroes of the Storm";
  EXPECT_EQ(0u, CreateDirectoryTree(game + "/Support"));
  WriteFile(game + "/Heroes of the Storm.exe", "MZ");
  WriteFile(game + "/Support/HeroesSwitcher.exe", "MZ");
  EXPECT_EQ(0u, CreateDirectoryTree(prefix + "/dosdevices"));
  EXPECT_EQ(0, symlink("../drive_c", (prefix + "/dosdevices/c:").c_str()));
  WriteFile(prefix + "/user.reg",
            "WINE REGISTRY Version 2\n\n"
            "[Software\\\\Classes\\\\.StormReplay] 1700000000\n"
            "@=\"Blizzard.StormReplay\"\n\n"
            "[Software\\\\Classes\\\\Blizzard.StormReplay\\\\shell\\\\open\\\\command] 1700000000\n"
            "@=\"\\\"C:\\\\Program Files (x86)\\\\Heroes of the Storm\\\\Support\\\\"
            "HeroesSwitcher.exe\\\" \\\"%1\\\"\"\n");
  // Resolving links in the prefix's own path lets callers compare against the folder's canonical
  // form.
  char resolved[PATH_MAX];
  EXPECT_NE(nullptr, realpath(game.c_str(), resolved)) << game;
  return resolved;
}

}  // namespace testing_support
