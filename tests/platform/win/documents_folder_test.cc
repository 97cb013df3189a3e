/*
 * Checks how the Documents folder is chosen. The Wine prefix's Documents is used when it holds the
 * game's folder as a directory. Otherwise the XDG_DOCUMENTS_DIR line of user-dirs.dirs is used,
 * and when that is missing, unusable or not a regular file, home/Documents is used. The fixture's
 * private Wine user supplies every folder and the configuration file, so each test changes only
 * what sits at those paths.
 */
#include "platform/win/documents_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
#include "tests/support/fifo_wait.h"
#include "tests/support/private_wine_user.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedEnvVar;
using testing_support::WriteFile;

// Every folder the lookup reads points into temporary folders of the test.
class DocumentsFolderTest : public ::testing::Test {
 protected:
  std::string WineDocuments() const { return wine_user_.Documents(); }
  void MakeFolder(const std::string& path) { ASSERT_EQ(0u, CreateDirectoryTree(path)); }
  void WriteUserDirs(const std::string& text) {
    WriteFile(wine_user_.config() + "/user-dirs.dirs", text);
  }

  testing_support::PrivateWineUser wine_user_;

  // Runs the whole lookup as the program would: first the game's prefix, then the Documents folder
  // chosen from it.
  std::string Documents() const {
    return win::GetDocumentsFolder(win::FindGamePrefix(std::string()));
  }
};

TEST_F(DocumentsFolderTest, TheWinePrefixWinsWhenItHoldsTheGame) {
  MakeFolder(WineDocuments() + "/Heroes of the Storm");
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(WineDocuments(), Documents());
}

// The table shows the parsing rules. A trailing slash is dropped, blanks before the key are
// skipped, escaped quotes lose their backslash, and the last of two lines wins. A relative path,
// `$HOMEWORK`, a missing key or an unclosed quote each fall back to home/Documents.
TEST_F(DocumentsFolderTest, WithoutTheGameTheDesktopsFolderIsUsed) {
  MakeFolder(WineDocuments());  // Wine's Documents, but no game inside
  EXPECT_EQ(wine_user_.home() + "/Documents", Documents());

  const struct {
    const char* user_dirs;
    std::string expected;
  } cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       wine_user_.home() + "/Dokumente"},
      {"  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", wine_user_.home() + "/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", wine_user_.home() + "/b"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", wine_user_.home() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", wine_user_.home() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", wine_user_.home() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed\n", wine_user_.home() + "/Documents"},
  };
  // Each case overwrites the same file, so only that case's text is read, and the text is printed
  // beside a failure.
  for (const auto& c : cases) {
    WriteUserDirs(c.user_dirs);
    EXPECT_EQ(c.expected, Documents()) << c.user_dirs;
  }
}

// The lookup runs at start: something there that is no file (a FIFO without
// a writer, a folder) gives the usual folder, without waiting.
TEST_F(DocumentsFolderTest, AUserDirsFileThatIsNoFileIsPassedOver) {
  const std::string user_dirs = wine_user_.config() + "/user-dirs.dirs";
  // A FIFO with no writer would block a plain open, so the lookup runs through
  // CallWithoutWaitingOn instead of being called directly.
  ASSERT_EQ(0, mkfifo(user_dirs.c_str(), 0600));
  EXPECT_EQ(wine_user_.home() + "/Documents",
            testing_support::CallWithoutWaitingOn(user_dirs, [this] { return Documents(); }));
  ASSERT_EQ(0, unlink(user_dirs.c_str()));
  // The same path is then turned into a folder.
  MakeFolder(user_dirs);
  EXPECT_EQ(wine_user_.home() + "/Documents", Documents());
}

TEST_F(DocumentsFolderTest, TheDefaultPrefixIsDotWineInHome) {
  // With WINEPREFIX unset, the prefix becomes home/.wine, and the user folder inside it is named
  // after the fixture's user.
  ScopedEnvVar no_prefix("WINEPREFIX", nullptr);
  const std::string documents = wine_user_.home() + "/.wine/drive_c/users/tester/Documents";
  MakeFolder(documents + "/Heroes of the Storm");
  EXPECT_EQ(documents, Documents());
}

TEST_F(DocumentsFolderTest, AGameFileIsNotTheGamesFolder) {
  MakeFolder(WineDocuments());
  // A regular file with the game folder's name does not count: the desktop's folder is chosen.
  WriteFile(WineDocuments() + "/Heroes of the Storm", "");
  EXPECT_EQ(wine_user_.home() + "/Documents", Documents());
}

}  // namespace
