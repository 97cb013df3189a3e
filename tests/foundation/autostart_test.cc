#include "foundation/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/path_service.h"
#include "tests/platform/win/process_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::WriteFile;

constexpr char kName[] = "Tamblin-DEDU";

class AutoStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_program_folder_ = base::GetExecutableDirectory();
    entry_ = std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart/" + kName + ".desktop";
  }
  void TearDown() override {
    base::SetExecutableDirectoryForTesting(saved_program_folder_);
    unlink(entry_.c_str());
  }

  std::string Program() const { return base::GetExecutableDirectory() + "/foundation_tests"; }

  void WriteEntry(const std::string& body) {
    mkdir((std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart").c_str(), 0700);
    WriteFile(entry_, body);
  }

  std::string saved_program_folder_;
  std::string entry_;
};

TEST_F(AutoStartTest, WritesAnEntryThatRunsTheProgramAndFindsIt) {
  base::SetExecutableDirectoryForTesting("/opt/tamblin");
  EXPECT_FALSE(IsAutoStartSet(kName));
  SetAutoStart(kName, nullptr, "-silent");
  EXPECT_EQ(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Tamblin-DEDU\n"
      "Exec=/opt/tamblin/foundation_tests -silent\n",
      ReadFile(entry_));
  EXPECT_TRUE(IsAutoStartSet(kName));

  // Enabling again replaces the entry whole; no parameters, no argument.
  EnableAutoStart(kName, true, nullptr, "");
  EXPECT_NE(std::string::npos, ReadFile(entry_).find("\nExec=/opt/tamblin/foundation_tests\n"));
  EXPECT_TRUE(IsAutoStartSet(kName));

  EnableAutoStart(kName, false, nullptr, "-silent");
  EXPECT_NE(0, access(entry_.c_str(), F_OK));
  EXPECT_FALSE(IsAutoStartSet(kName));
}

TEST_F(AutoStartTest, QuotesAProgramPathFullOfReservedCharacters) {
  base::SetExecutableDirectoryForTesting("/opt/My \"Odd\" $dir `x` \\ 100%");
  SetAutoStart(kName, nullptr, "-silent");
  // Quoting first, then the string escapes of the file: a literal backslash
  // ends up as four of them, a dollar sign as \\$.
  EXPECT_NE(
      std::string::npos,
      ReadFile(entry_).find("\nExec=\"/opt/My \\\\\"Odd\\\\\" \\\\$dir \\\\`x\\\\` \\\\\\\\ 100%%/"
                            "foundation_tests\" -silent\n"));
  EXPECT_TRUE(IsAutoStartSet(kName));
}

TEST_F(AutoStartTest, HandlesProgramPathsThatAreNotUtf8) {
  base::SetExecutableDirectoryForTesting("/opt/T\xE9st");  // Latin-1, as old installs may have it
  SetAutoStart(kName, nullptr, "-silent");
  EXPECT_TRUE(IsAutoStartSet(kName));
  WriteEntry("[Desktop Entry]\nType=Application\nExec=/OPT/T\xE9ST/FOUNDATION_TESTS\n");
  EXPECT_TRUE(IsAutoStartSet(kName));
}

TEST_F(AutoStartTest, WritesAGivenCommandFollowedByTheParameters) {
  const std::string command = "\"/opt/x y/launcher\" --via";
  SetAutoStart(kName, &command, "-silent");
  EXPECT_NE(std::string::npos,
            ReadFile(entry_).find("\nExec=\"/opt/x y/launcher\" --via -silent\n"));
  EXPECT_FALSE(IsAutoStartSet(kName));  // it does not run this program
}

TEST_F(AutoStartTest, RecognisesOnlyVisibleApplicationEntriesRunningThisProgram) {
  gchar* upper = g_utf8_strup(Program().c_str(), -1);
  const std::string other_case = upper;
  g_free(upper);
  ASSERT_NE(other_case, Program());
  const struct {
    std::string body;
    bool set;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=" + Program() + "\n", true},
      {"[Desktop Entry]\nType=Application\nExec=" + other_case + " -silent\n", true},
      {"[Desktop Entry]\nType=Application\nExec=/usr/bin/env \"" + Program() + "\"\n", true},
      {"[Desktop Entry]\nType=Application\nExec=/usr/bin/other-program -silent\n", false},
      {"[Desktop Entry]\nType=Application\nExec=\n", false},
      {"[Desktop Entry]\nType=Application\n", false},
      {"[Desktop Entry]\nType=Link\nExec=" + Program() + "\n", false},
      {"[Desktop Entry]\nType=Application\nHidden=true\nExec=" + Program() + "\n", false},
      {"[Desktop Entry]\nType=Application\nExec=\"" + Program() + "\n", false},
      {"[Other]\nType=Application\nExec=" + Program() + "\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    WriteEntry(c.body);
    EXPECT_EQ(c.set, IsAutoStartSet(kName)) << c.body;
  }
}

TEST_F(AutoStartTest, DisablingAMissingEntryChangesNothing) {
  const std::string folder = std::string(std::getenv("XDG_CONFIG_HOME")) + "/autostart";
  rmdir(folder.c_str());
  EnableAutoStart(kName, false, nullptr, "");
  RemoveAutoStart(kName);
  EXPECT_NE(0, access(folder.c_str(), F_OK));
  EXPECT_FALSE(IsAutoStartSet(kName));
}

TEST_F(AutoStartTest, NamesThatAreNotFileNamesAreNeverWritten) {
  const std::string config = std::getenv("XDG_CONFIG_HOME");
  for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
    EXPECT_EQ("", AutoStartEntryPath(name)) << name;
    SetAutoStart(name, nullptr, "-silent");
    EXPECT_FALSE(IsAutoStartSet(name)) << name;
  }
  EXPECT_NE(0, access((config + "/escape.desktop").c_str(), F_OK));
  EXPECT_NE(0, access((config + "/autostart/a").c_str(), F_OK));
}

TEST_F(AutoStartTest, FallsBackToTheHomeConfigurationFolder) {
  const std::string home = std::getenv("HOME");
  for (const char* config : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    ScopedEnv env("XDG_CONFIG_HOME", config);
    EXPECT_EQ(home + "/.config/autostart/Tamblin-DEDU.desktop", AutoStartEntryPath(kName));
  }
  ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
  SetAutoStart(kName, nullptr, "");
  EXPECT_TRUE(IsAutoStartSet(kName));
  RemoveAutoStart(kName);
  EXPECT_FALSE(IsAutoStartSet(kName));
}

}  // namespace
