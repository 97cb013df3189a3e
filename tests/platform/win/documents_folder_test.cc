#include "platform/win/documents_folder.h"

#include <gtest/gtest.h>

#include "foundation/directory_tree.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedEnvVar;
using testing_support::TempDir;
using testing_support::WriteFile;

// Every folder the lookup reads points into temporary folders of the test.
class DocumentsFolderTest : public ::testing::Test {
 protected:
  std::string WineDocuments() const {
    return prefix_.path() + "/drive_c/users/tester/Documents";
  }
  void MakeFolder(const std::string& path) { ASSERT_EQ(0u, CreateDirectoryTree(path)); }
  void WriteUserDirs(const std::string& text) {
    WriteFile(config_.Child("user-dirs.dirs"), text);
  }

  std::string Documents() const {
    return win::GetDocumentsFolder(win::FindGamePrefix(std::string()));
  }

  TempDir prefix_;
  TempDir home_;
  TempDir config_;
  ScopedEnvVar wine_{"WINEPREFIX", prefix_.path()};
  ScopedEnvVar home_var_{"HOME", home_.path()};
  ScopedEnvVar config_var_{"XDG_CONFIG_HOME", config_.path()};
  ScopedEnvVar user_{"USER", "tester"};
};

TEST_F(DocumentsFolderTest, TheWinePrefixWinsWhenItHoldsTheGame) {
  MakeFolder(WineDocuments() + "/Heroes of the Storm");
  WriteUserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(WineDocuments(), Documents());
}

TEST_F(DocumentsFolderTest, WithoutTheGameTheDesktopsFolderIsUsed) {
  MakeFolder(WineDocuments());  // Wine's Documents, but no game inside
  EXPECT_EQ(home_.path() + "/Documents", Documents());

  const struct {
    const char* user_dirs;
    std::string expected;
  } cases[] = {
      {"# written by xdg-user-dirs-update\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
       home_.path() + "/Dokumente"},
      {"  XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", home_.path() + "/My \"Docs\""},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\"\nXDG_DOCUMENTS_DIR=\"$HOME/b\"\n", home_.path() + "/b"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home_.path() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"relative/docs\"\n", home_.path() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK\"\n", home_.path() + "/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed\n", home_.path() + "/Documents"},
  };
  for (const auto& c : cases) {
    WriteUserDirs(c.user_dirs);
    EXPECT_EQ(c.expected, Documents()) << c.user_dirs;
  }
}

TEST_F(DocumentsFolderTest, TheDefaultPrefixIsDotWineInHome) {
  ScopedEnvVar no_prefix("WINEPREFIX", nullptr);
  const std::string documents = home_.path() + "/.wine/drive_c/users/tester/Documents";
  MakeFolder(documents + "/Heroes of the Storm");
  EXPECT_EQ(documents, Documents());
}

TEST_F(DocumentsFolderTest, AGameFileIsNotTheGamesFolder) {
  MakeFolder(WineDocuments());
  WriteFile(WineDocuments() + "/Heroes of the Storm", "");
  EXPECT_EQ(home_.path() + "/Documents", Documents());
}

}  // namespace
