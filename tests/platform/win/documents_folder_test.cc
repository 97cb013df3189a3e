#include "platform/win/documents_folder.h"

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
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

  std::string Documents() const {
    return win::GetDocumentsFolder(win::FindGamePrefix(std::string()));
  }
};

TEST_F(DocumentsFolderTest, TheWinePrefixWinsWhenItHoldsTheGame) {
  MakeFolder(WineDocuments() + "/Heroes of the Storm");
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(WineDocuments(), Documents());
}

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
  for (const auto& c : cases) {
    WriteUserDirs(c.user_dirs);
    EXPECT_EQ(c.expected, Documents()) << c.user_dirs;
  }
}

TEST_F(DocumentsFolderTest, TheDefaultPrefixIsDotWineInHome) {
  ScopedEnvVar no_prefix("WINEPREFIX", nullptr);
  const std::string documents = wine_user_.home() + "/.wine/drive_c/users/tester/Documents";
  MakeFolder(documents + "/Heroes of the Storm");
  EXPECT_EQ(documents, Documents());
}

TEST_F(DocumentsFolderTest, AGameFileIsNotTheGamesFolder) {
  MakeFolder(WineDocuments());
  WriteFile(WineDocuments() + "/Heroes of the Storm", "");
  EXPECT_EQ(wine_user_.home() + "/Documents", Documents());
}

}  // namespace
