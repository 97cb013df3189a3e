/*
 * Tests ApplyPageSettings, which takes the settings page's JSON text, saves it through
 * CTamblinHOSSettings and reports in a PageSettingsOutcome whether the text was taken as a JSON
 * object, whether it was saved, whether the game folder changed and whether that folder holds the
 * game's program. Each test uses private folders plus a temporary game folder whose program file
 * the test adds or removes. The tests cover finding the game, refused texts that still report the
 * kept folder, and a full disk that stops both the save and the applying of the text.
 */
#include "app/settings/page_settings.h"

#include <string>

#include <gtest/gtest.h>

#include "app/settings/tamblin_hos_settings.h"
#include "foundation/autostart.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class PageSettingsTest : public ::testing::Test {
 protected:
  // Builds a page text with all three keys; the path is inserted as it is, so the paths used here
  // contain no quote or backslash.
  std::string PageText(const std::string& game_path, bool launch) const {
    return "{\"game_path\":\"" + game_path +
           "\",\"launch_when_start_windows\":" + (launch ? "true" : "false") +
           ",\"bind_charictor\":true}";
  }

  testing_support::PrivateSettingsFolders folders_;
  // A folder that becomes the game's only when a test writes the game's program file into it.
  TempDir game_;
};

TEST_F(PageSettingsTest, TellsWhetherTheAppliedFolderHoldsTheGame) {
  CTamblinHOSSettings settings(folders_.SettingsFile());
  const struct {
    std::string game_path;
    bool game_program;
    bool found;
  } cases[] = {
      {game_.path(), true, true},
      {game_.path(), false, false},  // a folder, but not the game's
      {game_.Child("missing"), false, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game_path);
    // Removed on every pass, so whether the game is found depends only on the current case.
    unlink(game_.Child("Heroes of the Storm.exe").c_str());
    // The presence of this file name marks the folder as the game's; the two bytes stand in for
    // its contents.
    if (c.game_program) WriteFile(game_.Child("Heroes of the Storm.exe"), "MZ");
    const PageSettingsOutcome outcome = ApplyPageSettings(&settings, PageText(c.game_path, true));
    // A missing folder or an empty path does not refuse the text; it only makes game_folder_found
    // false.
    EXPECT_TRUE(outcome.taken);
    EXPECT_EQ(c.found, outcome.game_folder_found);
    std::string stored;
    settings.GetGamePath(&stored);
    // The path is stored as given, even when it is not the game's folder.
    EXPECT_EQ(c.game_path, stored);
    // launch is true in every case, so the start-up entry stays set.
    EXPECT_TRUE(IsAutoStartSet(kSettingsAppName));
  }
}

TEST_F(PageSettingsTest, ARefusedTextChangesNothingButIsStillChecked) {
  WriteFile(game_.Child("Heroes of the Storm.exe"), "MZ");
  CTamblinHOSSettings settings(folders_.SettingsFile());
  // Sets up a saved text, the game folder and the start-up entry that the refused texts must leave
  // in place.
  ASSERT_TRUE(ApplyPageSettings(&settings, PageText(game_.path(), true)).taken);
  const std::string before = ReadFile(folders_.SettingsFile());

  // An empty text, an array, a truncated object and a JSON string: none of them is an object.
  for (const char* refused : {"", "[]", "{\"game_path\":", "\"text\""}) {
    const PageSettingsOutcome outcome = ApplyPageSettings(&settings, refused);
    EXPECT_FALSE(outcome.taken) << refused;
    EXPECT_FALSE(outcome.saved) << refused;
    // game_folder_found describes the folder the settings still hold, so even a refused text
    // reports it.
    EXPECT_TRUE(outcome.game_folder_found) << "the folder kept is still the game's";
    EXPECT_EQ(before, ReadFile(folders_.SettingsFile()));
    EXPECT_TRUE(IsAutoStartSet(kSettingsAppName));
  }
  // Without settings nothing is taken.
  EXPECT_FALSE(ApplyPageSettings(nullptr, PageText("", false)).taken);
}

// A text that cannot be saved (a full disk) is taken as a JSON object but
// not saved, and then neither becomes the settings nor is put into effect:
// the start-up entry and the game folder stay those the file holds.
TEST_F(PageSettingsTest, ATextThatCannotBeSavedIsNeitherKeptNorApplied) {
  WriteFile(game_.Child("Heroes of the Storm.exe"), "MZ");
  CTamblinHOSSettings settings(folders_.SettingsFile());
  const PageSettingsOutcome first = ApplyPageSettings(&settings, PageText(game_.path(), true));
  ASSERT_TRUE(first.saved);
  const std::string before = ReadFile(folders_.SettingsFile());
  PageSettingsOutcome outcome;
  {
    // Writes fail while full is in scope, so the outcome is captured inside the block.
    testing_support::FullDisk full;
    outcome = ApplyPageSettings(&settings, PageText("", false));
  }
  EXPECT_TRUE(outcome.taken);
  EXPECT_FALSE(outcome.saved);
  // The folder did not change, because the text that named a new one was never saved.
  EXPECT_FALSE(outcome.game_folder_changed);
  EXPECT_TRUE(outcome.game_folder_found);
  EXPECT_EQ(before, ReadFile(folders_.SettingsFile()));
  std::string stored;
  settings.GetGamePath(&stored);
  EXPECT_EQ(game_.path(), stored);
  // The text asked for no start-up entry, but since it was not saved the entry stays.
  EXPECT_TRUE(IsAutoStartSet(kSettingsAppName));
}

}  // namespace
