/*
 * Tests CTamblinHOSSettings, which keeps the JSON settings file in config/, copies the game folder
 * into a registry key, reads the first-run flag from that key and manages the start-up entry.
 * Fixture helpers write the settings file and the registry values directly, so each test can set
 * up the state that the constructor reads. The tests cover the default text, the getters'
 * fallbacks, the setters, where the game folder comes from at start (registry, replay association,
 * launcher prefix), applying the page's text, the first-run flag, a corrupt file that nothing may
 * overwrite, and a last Release that deletes the object without writing.
 */
#include "app/settings/tamblin_hos_settings.h"

#include <json/json.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "foundation/autostart.h"
#include "foundation/directory_tree.h"
#include "platform/win/registry_key.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/support/json_text.h"
#include "tests/support/launcher_home.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

// The key under HKEY_LOCAL_MACHINE that the settings use; its registry file lives in the test's
// private configuration folder.
constexpr char kRegistryKey[] = "SOFTWARE\\Tamblin\\Tamblin-DEDU";

class TamblinHOSSettingsTest : public ::testing::Test {
 protected:
  // The fixture has no SetUp, so config/ is created here before the file is written.
  void WriteSettings(const std::string& text) {
    ASSERT_EQ(0u, CreateParentDirectory(folders_.SettingsFile()));
    WriteFile(folders_.SettingsFile(), text);
  }

  Json::Value SettingsJson() const {
    return testing_support::ReadJsonFile(folders_.SettingsFile());
  }

  void WriteRegistryText(const std::string& name, const std::string& value) {
    win::RegKey key(win::HKEY_LOCAL_MACHINE, kRegistryKey, win::KEY_ALL_ACCESS);
    // WriteValue reports success as 0.
    ASSERT_EQ(0, key.WriteValue(name, value));
  }
  void WriteRegistryNumber(const std::string& name, win::DWORD value) {
    win::RegKey key(win::HKEY_LOCAL_MACHINE, kRegistryKey, win::KEY_ALL_ACCESS);
    ASSERT_EQ(0, key.WriteValue(name, value));
  }
  std::string RegistryGamePath() const {
    win::RegKey key(win::HKEY_LOCAL_MACHINE, kRegistryKey, win::KEY_READ);
    std::string value = "<none>";
    key.ReadValue("GamePath", &value);
    return value;
  }

  // A game installed in the Wine prefix, registered for replays there.
  std::string InstallGameWithAssociation() {
    return testing_support::InstallGameInPrefix(folders_.wine_prefix());
  }

  testing_support::PrivateSettingsFolders folders_;
};

TEST_F(TamblinHOSSettingsTest, TheDefaultTextIsOneLineOfAllTheKeys) {
  // The default text is a single compact line of 209 characters with no whitespace at all.
  EXPECT_EQ(209u, std::strlen(kDefaultSettingsText));
  EXPECT_EQ(nullptr, std::strpbrk(kDefaultSettingsText, " \t\r\n"));
  EXPECT_TRUE(CJsonConfigurationFileBase::IsJsonObjectText(kDefaultSettingsText));
  // The settings path is derived from the redirected executable directory.
  EXPECT_EQ(folders_.SettingsFile(), SettingsFilePath());
}

TEST_F(TamblinHOSSettingsTest, AFirstStartWritesTheDefaultsInTheStyledForm) {
  for (bool autostart : {false, true}) {
    SCOPED_TRACE(autostart);
    // Removing the file makes the constructor treat this as a first start.
    unlink(folders_.SettingsFile().c_str());
    if (autostart) SetAutoStart(kSettingsAppName, nullptr, "-silent");
    CTamblinHOSSettings settings(folders_.SettingsFile());

    Json::Value expected = testing_support::ParseJson(kDefaultSettingsText);
    // The defaults written at a first start record whether a start-up entry already exists.
    expected["launch_when_start_windows"] = autostart;
    // The first file is written in StyledWriter's layout, not as the compact default line.
    EXPECT_EQ(Json::StyledWriter().write(expected), ReadFile(folders_.SettingsFile()));
    // GetContent returns exactly the text that is in the file.
    EXPECT_EQ(ReadFile(folders_.SettingsFile()), settings.GetContent());
    // Nothing to put into the registry: no folder came from anywhere.
    EXPECT_EQ("<none>", RegistryGamePath());
  }
}

TEST_F(TamblinHOSSettingsTest, GettersFallBackWhenTheKeyIsMissingOrOfAnotherType) {
  using BoolGetter = std::function<bool(const CTamblinHOSSettings&, bool*)>;
  using TextGetter = std::function<bool(const CTamblinHOSSettings&, std::string*)>;
  const struct {
    const char* name;
    BoolGetter get;
    bool fallback;
    // Meaningful only when default_has_key is true.
    bool in_default_text;  // its value there, when the default text holds the key
    bool default_has_key;
  } bools[] = {
      {"check_update", &CTamblinHOSSettings::GetCheckUpdateWhenStart, true, true, true},
      {"show", &CTamblinHOSSettings::GetShowWhenStart, true, true, true},
      {"x64", &CTamblinHOSSettings::GetX64Client, false, false, true},
      // The default text says "bind_charictor"; this reads "bind_charactor".
      {"bind", &CTamblinHOSSettings::GetBindCharactor, true, false, false},
      {"restart", &CTamblinHOSSettings::GetRestartWhenUpdated, true, false, true},
  };
  const struct {
    const char* name;
    TextGetter get;
    const char* fallback;
    bool default_has_key;
    const char* in_default_text;
  } texts[] = {
      {"game_path", &CTamblinHOSSettings::GetGamePath, "", true, ""},
      {"main_wnd_close", &CTamblinHOSSettings::GetMainWndClose, "exit_with_notice", true,
       "exit_with_notice"},
      {"app_name", &CTamblinHOSSettings::GetAppName, "Tamblin-DEDU", false, ""},
  };

  // Only the default text holds keys of the right types: "{}" has none, the third text has every
  // key with a wrong type, and non-JSON, a text after a byte-order mark and an array root all
  // count as having no keys.
  const struct {
    const char* text;
    bool is_default;
  } files[] = {
      {kDefaultSettingsText, true},
      {"{}", false},
      {"{\"check_update_when_start\":\"true\",\"show_when_start\":1,\"x64client\":\"true\","
       "\"bind_charactor\":null,\"restart_when_updated\":[],\"game_path\":false,"
       "\"main_wnd_close\":{},\"app_name\":7}",
       false},
      {"not json", false},
      {"\xEF\xBB\xBF{\"x64client\":true}", false},
      {"[true]", false},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.text);
    WriteSettings(file.text);
    CTamblinHOSSettings settings(folders_.SettingsFile());
    for (const auto& b : bools) {
      // Seeded with the opposite of the fallback, so the getter must write its output even when it
      // returns false.
      bool out = !b.fallback;
      // A getter returns true only when its key is present with the right type.
      const bool found = file.is_default && b.default_has_key;
      EXPECT_EQ(found, b.get(settings, &out)) << b.name;
      EXPECT_EQ(found ? b.in_default_text : b.fallback, out) << b.name;
    }
    for (const auto& t : texts) {
      std::string out = "garbage";
      const bool found = file.is_default && t.default_has_key;
      EXPECT_EQ(found, t.get(settings, &out)) << t.name;
      EXPECT_EQ(found ? t.in_default_text : t.fallback, out) << t.name;
    }
  }
}

TEST_F(TamblinHOSSettingsTest, SettersWriteTheirKeys) {
  CTamblinHOSSettings settings(folders_.SettingsFile());
  EXPECT_TRUE(settings.SetX64Client(true));
  EXPECT_TRUE(settings.SetShowWhenStart(false));
  EXPECT_TRUE(settings.SetCheckUpdateWhenStart(false));
  EXPECT_TRUE(settings.SetRestartWhenUpdated(true));
  EXPECT_TRUE(settings.SetBindCharactor(false));
  EXPECT_TRUE(settings.SetMainWndClose("minimize"));
  EXPECT_TRUE(settings.SetAppName("Other"));
  const Json::Value root = SettingsJson();
  EXPECT_TRUE(root["x64client"].asBool());
  EXPECT_FALSE(root["show_when_start"].asBool());
  EXPECT_FALSE(root["check_update_when_start"].asBool());
  EXPECT_TRUE(root["restart_when_updated"].asBool());
  EXPECT_FALSE(root["bind_charactor"].asBool());
  // SetBindCharactor writes "bind_charactor"; the default "bind_charictor" keeps its true.
  EXPECT_TRUE(root["bind_charictor"].asBool());  // the pages' key is left alone
  EXPECT_EQ("minimize", root["main_wnd_close"].asString());
  EXPECT_EQ("Other", root["app_name"].asString());

  // Enabling writes the flag to the file and creates a start-up entry whose Exec line is this
  // program's full path with no arguments.
  EXPECT_TRUE(settings.SetLaunchWhenStartWindows(true));
  EXPECT_TRUE(SettingsJson()["launch_when_start_windows"].asBool());
  EXPECT_TRUE(IsAutoStartSet(kSettingsAppName));
  EXPECT_NE(std::string::npos,
            ReadFile(folders_.AutoStartEntry()).find("\nExec=" + folders_.OwnProgram() + "\n"));
  bool registered = false;
  EXPECT_TRUE(settings.IsAutoStartRegistered(&registered));
  EXPECT_TRUE(registered);
  EXPECT_TRUE(settings.SetLaunchWhenStartWindows(false));
  EXPECT_FALSE(IsAutoStartSet(kSettingsAppName));

  // The game path goes both to the file and to the registry.
  EXPECT_TRUE(settings.SetGamePath("/games/hots"));
  EXPECT_EQ("/games/hots", SettingsJson()["game_path"].asString());
  EXPECT_EQ("/games/hots", RegistryGamePath());
}

TEST_F(TamblinHOSSettingsTest, TheRegistryOrTheAssociationNamesTheGameFolderAtStart) {
  // The file names a folder that neither the registry nor any association knows.
  WriteSettings("{\"game_path\":\"/only/in/the/file\"}");
  {
    // Neither has one: the file's stays.
    CTamblinHOSSettings settings(folders_.SettingsFile());
    std::string path;
    EXPECT_TRUE(settings.GetGamePath(&path));
    EXPECT_EQ("/only/in/the/file", path);
    EXPECT_EQ("<none>", RegistryGamePath());
  }
  // Once the game is installed and associated in the Wine prefix, construction replaces the file's
  // folder with the associated one and copies it to the registry.
  const std::string associated = InstallGameWithAssociation();
  {
    CTamblinHOSSettings settings(folders_.SettingsFile());
    std::string path;
    settings.GetGamePath(&path);
    EXPECT_EQ(associated, path);
    EXPECT_EQ(associated, RegistryGamePath());
  }
  // A registry value takes precedence over the association.
  WriteRegistryText("GamePath", "/from/the/registry");
  CTamblinHOSSettings settings(folders_.SettingsFile());
  std::string path;
  settings.GetGamePath(&path);
  EXPECT_EQ("/from/the/registry", path);
  std::string from_registry;
  EXPECT_TRUE(settings.GetGamePathFromRegistry(&from_registry));
  EXPECT_EQ("/from/the/registry", from_registry);
}

TEST_F(TamblinHOSSettingsTest, WithoutAnAssociationTheLaunchersPrefixNamesTheGameFolder) {
  testing_support::LauncherHome home;
  const std::string prefix = home.Path("Games/battlenet");
  home.AddGamePrefix(prefix);
  home.InstallGame(prefix);
  // Without user.reg the prefix has no association to read, so the folder is found from the
  // launcher's game prefix at the path shown below.
  ASSERT_EQ(0, unlink((prefix + "/user.reg").c_str()));
  CTamblinHOSSettings settings(folders_.SettingsFile());
  std::string path;
  settings.GetGamePath(&path);
  EXPECT_EQ(prefix + "/drive_c/Program Files (x86)/Heroes of the Storm", path);
  EXPECT_EQ(path, RegistryGamePath());
}

TEST_F(TamblinHOSSettingsTest, ApplyingThePagesTextSetsUpTheStart) {
  CTamblinHOSSettings settings(folders_.SettingsFile());
  const struct {
    const char* text;
    bool entry;
    // Arguments appear after the program only when show_when_start is false; a missing key behaves
    // as true, and a non-boolean launch value creates no entry.
    const char* exec_arguments;  // after the program, when there is an entry
  } cases[] = {
      {"{\"launch_when_start_windows\":true,\"show_when_start\":false,\"game_path\":\"/g1\"}", true,
       " -silent"},
      {"{\"launch_when_start_windows\":true,\"show_when_start\":true,\"game_path\":\"/g2\"}", true,
       ""},
      {"{\"launch_when_start_windows\":true,\"game_path\":\"/g3\"}", true, ""},
      {"{\"launch_when_start_windows\":false,\"show_when_start\":false,\"game_path\":\"/g4\"}",
       false, ""},
      {"{\"launch_when_start_windows\":\"yes\",\"game_path\":\"/g5\"}", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each text is an object, so each is accepted and applied at once.
    ASSERT_TRUE(settings.SetContentAndApply(c.text));
    EXPECT_EQ(c.entry, IsAutoStartSet(kSettingsAppName));
    if (c.entry) {
      EXPECT_NE(std::string::npos,
                ReadFile(folders_.AutoStartEntry())
                    .find("\nExec=" + folders_.OwnProgram() + c.exec_arguments + "\n"));
    }
    std::string game_path;
    settings.GetGamePath(&game_path);
    // Applying a text also copies its game folder to the registry.
    EXPECT_EQ(game_path, RegistryGamePath());
  }
  // Copying the folder to the registry restyled the page's text.
  EXPECT_EQ(Json::StyledWriter().write(SettingsJson()), settings.GetContent());
}

TEST_F(TamblinHOSSettingsTest, TheFirstRunFlagLivesInTheRegistry) {
  CTamblinHOSSettings settings(folders_.SettingsFile());
  bool first_run = false;
  EXPECT_TRUE(settings.GetFirstRun(&first_run));
  // With no registry value, this counts as a first run.
  EXPECT_TRUE(first_run) << "no value: a first run";

  const struct {
    std::function<void()> store;
    // Only a DWORD value is read: 0 means not a first run, any other number means a first run, and
    // a text "0" is ignored and counts as a first run.
    bool first_run;
  } cases[] = {
      {[this] { WriteRegistryNumber("FirstRun", 0); }, false},
      {[this] { WriteRegistryNumber("FirstRun", 5); }, true},
      {[this] { WriteRegistryNumber("FirstRun", 1); }, true},
      {[this] { WriteRegistryText("FirstRun", "0"); }, true},  // not a DWORD
  };
  for (const auto& c : cases) {
    c.store();
    // Seeded with the opposite of the expected value, so the getter must overwrite it.
    first_run = !c.first_run;
    EXPECT_TRUE(settings.GetFirstRun(&first_run));
    EXPECT_EQ(c.first_run, first_run);
  }

  EXPECT_TRUE(settings.SetFirstRun(false));
  // The next run reads what this one wrote.
  CTamblinHOSSettings next_run(folders_.SettingsFile());
  EXPECT_TRUE(next_run.GetFirstRun(&first_run));
  EXPECT_FALSE(first_run);
  EXPECT_TRUE(next_run.SetFirstRun(true));
  // The first object reads the registry again and sees the value written by the second.
  EXPECT_TRUE(settings.GetFirstRun(&first_run));
  EXPECT_TRUE(first_run);
}

TEST_F(TamblinHOSSettingsTest, ACorruptSettingsFileOutlivesEveryAttemptToChangeIt) {
  // A JSON object that never closes, with a bare word between two members.
  const std::string corrupt = "{\"game_path\":\"/mine\", oops \"x64client\":true";
  WriteSettings(corrupt);
  // Things the start-up would copy into the file.
  WriteRegistryText("GamePath", "/from/the/registry");
  SetAutoStart(kSettingsAppName, nullptr, "");
  {
    // On the heap with a reference, because the last Release deletes the object.
    CTamblinHOSSettings* settings = new CTamblinHOSSettings(folders_.SettingsFile());
    settings->AddRef();
    EXPECT_EQ(corrupt, ReadFile(folders_.SettingsFile()));
    EXPECT_EQ(corrupt, settings->GetContent());

    // Every setter, and texts that are not objects or that repeat the corrupt text itself, must be
    // refused.
    const std::function<bool()> attempts[] = {
        [&] { return settings->SetGamePath("/x"); },
        [&] { return settings->SetX64Client(false); },
        [&] { return settings->SetShowWhenStart(true); },
        [&] { return settings->SetCheckUpdateWhenStart(true); },
        [&] { return settings->SetRestartWhenUpdated(true); },
        [&] { return settings->SetBindCharactor(true); },
        [&] { return settings->SetMainWndClose("x"); },
        [&] { return settings->SetAppName("x"); },
        [&] { return settings->SetLaunchWhenStartWindows(true); },
        [&] { return settings->SetContentAndApply("[\"not\",\"an\",\"object\"]"); },
        [&] { return settings->SetContentAndApply("42"); },
        [&] { return settings->SetContentAndApply(""); },
        [&] { return settings->SetContentAndApply(corrupt); },
    };
    for (const auto& attempt : attempts) {
      EXPECT_FALSE(attempt());
      EXPECT_EQ(corrupt, ReadFile(folders_.SettingsFile()));
    }
    // Refused texts are not applied: the autostart entry is still there.
    EXPECT_TRUE(IsAutoStartSet(kSettingsAppName));
    // True means this was the last reference and the object was deleted.
    EXPECT_TRUE(settings->Release());
  }
  // Deleting the object did not rewrite the corrupt file.
  EXPECT_EQ(corrupt, ReadFile(folders_.SettingsFile()));

  // Only a whole new object takes its place.
  CTamblinHOSSettings settings(folders_.SettingsFile());
  // A complete new object is the only thing that replaces the corrupt file.
  EXPECT_TRUE(settings.SetContentAndApply("{\"game_path\":\"/new\"}"));
  std::string path;
  EXPECT_TRUE(settings.GetGamePath(&path));
  EXPECT_EQ("/new", path);
}

// The last release deletes the settings and writes nothing: every change
// was saved as it was made, and what another program did to the file
// since (here an editor's new file renamed into place, then the file
// taken away) stays as it left it.
TEST_F(TamblinHOSSettingsTest, TheLastReleaseDeletesAndWritesNothing) {
  CTamblinHOSSettings* settings = new CTamblinHOSSettings(folders_.SettingsFile());
  // A new object starts with no references; each AddRef adds one.
  EXPECT_EQ(0, settings->ref_count());
  settings->AddRef();
  settings->AddRef();
  EXPECT_EQ(2, settings->ref_count());
  EXPECT_TRUE(settings->SetX64Client(true));
  EXPECT_TRUE(SettingsJson()["x64client"].asBool());
  const std::string theirs = "{\"x64client\":false,\"their_key\":1}";
  const std::string renamed = folders_.SettingsFile() + ".editor";
  WriteFile(renamed, theirs);
  // The rename replaces the file under the object, the way an editor saves.
  ASSERT_EQ(0, rename(renamed.c_str(), folders_.SettingsFile().c_str()));
  // Not the last reference, so the object survives and returns false.
  EXPECT_FALSE(settings->Release());
  EXPECT_EQ(1, settings->ref_count());
  EXPECT_TRUE(settings->Release());  // deleted here; the sanitizer build sees any leak
  // The file the editor left in place survives the deletion.
  EXPECT_EQ(theirs, ReadFile(folders_.SettingsFile()));

  settings = new CTamblinHOSSettings(folders_.SettingsFile());
  settings->AddRef();
  ASSERT_EQ(0, unlink(folders_.SettingsFile().c_str()));
  EXPECT_TRUE(settings->Release());
  // The last release did not recreate the removed file.
  EXPECT_NE(0, access(folders_.SettingsFile().c_str(), F_OK));
}

}  // namespace
