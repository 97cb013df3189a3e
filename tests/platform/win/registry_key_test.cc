/*
 * Tests RegKey and RegistryFilePath against a registry file kept under a temporary configuration
 * folder. The tests cover where the file lives, case-insensitive key and value names, and access
 * rights. They also check that other content in the file is kept, that an unreadable store is
 * never overwritten, and that concurrent writers lose no value. Each test points XDG_CONFIG_HOME
 * at its own fresh folder through the fixture, so no test sees another's file.
 */
#include "platform/win/registry_key.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;
using testing_support::WriteFile;
using win::HKEY_LOCAL_MACHINE;
using win::LONG;
using win::RegKey;

constexpr char kKey[] = "SOFTWARE\\Tamblin\\Tamblin-DEDU";
// ERROR_SUCCESS is cast to LONG so that it compares with RegKey's LONG results without a
// signed/unsigned mismatch.
constexpr LONG kSuccess = static_cast<LONG>(win::ERROR_SUCCESS);

// Each test keeps its registry in a configuration folder of its own.
class RegistryKeyTest : public ::testing::Test {
 protected:
  // The path the tests expect for the HKEY_LOCAL_MACHINE store: the configuration folder, then
  // Tamblin/machine.reg.
  std::string StoreFile() const { return config_.path() + "/Tamblin/machine.reg"; }

  TempDir config_;
  // Declared after config_, so config_ is built first and its path is ready here; on teardown the
  // variable is restored before the folder goes.
  ScopedEnvVar config_var_{"XDG_CONFIG_HOME", config_.path()};
};

TEST_F(RegistryKeyTest, TheFileLivesInTheUsersConfigurationFolder) {
  EXPECT_EQ(StoreFile(), win::RegistryFilePath(HKEY_LOCAL_MACHINE));
  TempDir home;
  ScopedEnvVar home_var("HOME", home.path());
  // A null, an empty and a relative XDG_CONFIG_HOME are each expected to make RegistryFilePath
  // fall back to HOME/.config.
  for (const char* config : {static_cast<const char*>(nullptr), "", "relative/config"}) {
    ScopedEnvVar unset("XDG_CONFIG_HOME", config);
    EXPECT_EQ(home.path() + "/.config/Tamblin/machine.reg",
              win::RegistryFilePath(HKEY_LOCAL_MACHINE));
  }
}

TEST_F(RegistryKeyTest, ValuesOutliveTheKeyThatWroteThem) {
  {
    RegKey key(HKEY_LOCAL_MACHINE, kKey, win::KEY_ALL_ACCESS);
    ASSERT_TRUE(key.Valid());
    EXPECT_EQ(kSuccess, key.WriteValue("FirstRun", 0u));
    EXPECT_EQ(kSuccess,
              key.WriteValue("GamePath", "/games/Heroes of the Storm \xE6\xB8\xB8\xE6\x88\x8F"));
  }
  // A later run: a new key object on the same file.
  RegKey key(HKEY_LOCAL_MACHINE, "software\\tamblin\\tamblin-dedu\\", win::KEY_ALL_ACCESS);
  // The reopen used a lower-case path with a trailing backslash, and the reads below use names in
  // other cases, so key and value names must match without regard to case.
  ASSERT_TRUE(key.Valid());
  // Preset to 7 so that reading 0 proves ReadValueDW wrote the output.
  win::DWORD first_run = 7;
  EXPECT_EQ(kSuccess, key.ReadValueDW("firstrun", &first_run));
  EXPECT_EQ(0u, first_run);
  std::string path;
  EXPECT_EQ(kSuccess, key.ReadValue("GAMEPATH", &path));
  EXPECT_EQ("/games/Heroes of the Storm \xE6\xB8\xB8\xE6\x88\x8F", path);
  EXPECT_TRUE(key.HasValue("GamePath"));
  EXPECT_FALSE(key.HasValue("Other"));

  EXPECT_EQ(kSuccess, key.DeleteValue("GamePath"));
  // A second delete of the same name reports ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(static_cast<LONG>(win::ERROR_FILE_NOT_FOUND), key.DeleteValue("GamePath"));
  // A fresh read-only key, opened on the file, no longer sees the value, so the delete reached the
  // store.
  EXPECT_FALSE(RegKey(HKEY_LOCAL_MACHINE, kKey, win::KEY_READ).HasValue("GamePath"));
}

TEST_F(RegistryKeyTest, CreatingMakesTheKeyOpeningDoesNot) {
  RegKey key;
  EXPECT_EQ(static_cast<LONG>(win::ERROR_FILE_NOT_FOUND),
            key.Open(HKEY_LOCAL_MACHINE, kKey, win::KEY_READ));
  EXPECT_FALSE(key.Valid());
  // Open on a missing key must not create the store file.
  EXPECT_NE(0, access(StoreFile().c_str(), F_OK));

  // Created also when the key is only to be read, as the settings do.
  EXPECT_EQ(kSuccess, key.Create(HKEY_LOCAL_MACHINE, kKey, win::KEY_READ));
  // In the file, the key path sits in brackets with each backslash doubled.
  EXPECT_NE(std::string::npos, ReadFile(StoreFile()).find("[SOFTWARE\\\\Tamblin\\\\Tamblin-DEDU]"));
  RegKey reopened;
  EXPECT_EQ(kSuccess, reopened.Open(HKEY_LOCAL_MACHINE, kKey, win::KEY_READ));

  // The bad paths are: empty, a leading backslash, an empty component between two backslashes, and
  // a lone backslash. Each is rejected, and each leaves the key invalid even after the Create that
  // succeeded above.
  for (const char* bad : {"", "\\SOFTWARE", "SOFTWARE\\\\Tamblin", "\\"}) {
    EXPECT_EQ(static_cast<LONG>(win::ERROR_BAD_PATHNAME),
              key.Create(HKEY_LOCAL_MACHINE, bad, win::KEY_ALL_ACCESS))
        << bad;
    EXPECT_FALSE(key.Valid());
  }
}

// A key opened with KEY_WRITE may not read, and one opened with KEY_READ may neither write nor
// delete.
TEST_F(RegistryKeyTest, ReadsAndWritesNeedTheirAccessRightsAndTheRightType) {
  {
    RegKey writer(HKEY_LOCAL_MACHINE, kKey, win::KEY_WRITE);
    EXPECT_EQ(kSuccess, writer.WriteValue("FirstRun", 1u));
    EXPECT_EQ(kSuccess, writer.WriteValue("GamePath", "C:\\Games"));
    win::DWORD number = 0;
    EXPECT_EQ(static_cast<LONG>(win::ERROR_ACCESS_DENIED), writer.ReadValueDW("FirstRun", &number));
  }
  RegKey reader(HKEY_LOCAL_MACHINE, kKey, win::KEY_READ);
  EXPECT_EQ(static_cast<LONG>(win::ERROR_ACCESS_DENIED), reader.WriteValue("FirstRun", 0u));
  EXPECT_EQ(static_cast<LONG>(win::ERROR_ACCESS_DENIED), reader.DeleteValue("FirstRun"));

  win::DWORD number = 0;
  std::string text = "untouched";
  // A value read as the wrong type gives ERROR_CANTREAD.
  EXPECT_EQ(win::ERROR_CANTREAD, reader.ReadValueDW("GamePath", &number));
  EXPECT_EQ(win::ERROR_CANTREAD, reader.ReadValue("FirstRun", &text));
  // A failed read leaves the output string as it was.
  EXPECT_EQ("untouched", text);
  EXPECT_EQ(static_cast<LONG>(win::ERROR_FILE_NOT_FOUND), reader.ReadValue("Missing", &text));

  RegKey closed;
  // A default-constructed key has no handle, so every call reports ERROR_INVALID_HANDLE.
  EXPECT_EQ(static_cast<LONG>(win::ERROR_INVALID_HANDLE), closed.ReadValue("GamePath", &text));
  EXPECT_EQ(static_cast<LONG>(win::ERROR_INVALID_HANDLE), closed.WriteValue("GamePath", "x"));
}

// Comments, blank lines and other keys with their timestamp and hex values must all survive byte
// for byte. A changed value is rewritten on its own line. A new value goes after the key's last
// line, which here is the end of the file.
TEST_F(RegistryKeyTest, KeepsWhatOthersWroteInTheFile) {
  const std::string text =
      ";; my notes\n"
      "[Other\\\\Key] 1700000000\n"
      "\"Keep\"=hex:de,ad\n"
      "\n"
      "[SOFTWARE\\\\Tamblin\\\\Tamblin-DEDU]\n"
      "# a comment of mine\n"
      "\"GamePath\"=\"/old\"\n";
  mkdir((config_.path() + "/Tamblin").c_str(), 0700);
  WriteFile(StoreFile(), text);
  RegKey key(HKEY_LOCAL_MACHINE, kKey, win::KEY_ALL_ACCESS);
  EXPECT_EQ(kSuccess, key.WriteValue("GamePath", "/new"));
  EXPECT_EQ(kSuccess, key.WriteValue("FirstRun", 0u));
  std::string expected = text;
  // 4 is the length of "/old".
  expected.replace(expected.find("/old"), 4, "/new");
  expected += "\"FirstRun\"=dword:00000000\n";
  EXPECT_EQ(expected, ReadFile(StoreFile()));
}

// A directory sits at the store's path, so the store cannot be read. Create must fail with
// ERROR_ACCESS_DENIED and leave the directory's contents alone.
TEST_F(RegistryKeyTest, AStoreThatCannotBeReadIsNeverWrittenOver) {
  mkdir((config_.path() + "/Tamblin").c_str(), 0700);
  // Something other than a file at the store's path.
  mkdir(StoreFile().c_str(), 0700);
  WriteFile(StoreFile() + "/inside", "kept");
  RegKey key;
  EXPECT_EQ(static_cast<LONG>(win::ERROR_ACCESS_DENIED),
            key.Create(HKEY_LOCAL_MACHINE, kKey, win::KEY_ALL_ACCESS));
  EXPECT_EQ("kept", ReadFile(StoreFile() + "/inside"));
}

TEST_F(RegistryKeyTest, AStoreWithoutTheRightToReadItIsNeverWrittenOver) {
  // Root ignores permission bits, so the 0200 mode below would not block reading.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  mkdir((config_.path() + "/Tamblin").c_str(), 0700);
  RegKey key;
  WriteFile(StoreFile(), "[SOFTWARE\\\\Tamblin\\\\Tamblin-DEDU]\n\"GamePath\"=\"/mine\"\n");
  ASSERT_EQ(kSuccess, key.Create(HKEY_LOCAL_MACHINE, kKey, win::KEY_ALL_ACCESS));
  // Mode 0200 lets the file be written but not read, so WriteValue must refuse rather than
  // overwrite a store it cannot load.
  chmod(StoreFile().c_str(), 0200);
  EXPECT_EQ(static_cast<LONG>(win::ERROR_ACCESS_DENIED), key.WriteValue("GamePath", "/other"));
  // Read access is given back only so the test can check that the contents are unchanged.
  chmod(StoreFile().c_str(), 0600);
  EXPECT_EQ("[SOFTWARE\\\\Tamblin\\\\Tamblin-DEDU]\n\"GamePath\"=\"/mine\"\n",
            ReadFile(StoreFile()));
}

TEST_F(RegistryKeyTest, AFolderThatCannotBeMadeFailsTheCreate) {
  // A file where the Tamblin folder belongs makes the folder impossible to create; any error code
  // is accepted.
  WriteFile(config_.path() + "/Tamblin", "a file where the folder should be");
  RegKey key;
  EXPECT_NE(kSuccess, key.Create(HKEY_LOCAL_MACHINE, kKey, win::KEY_ALL_ACCESS));
  EXPECT_FALSE(key.Valid());
}

// Four threads each write 25 values under distinct names, 100 in all, through their own RegKey on
// one file. Between writes they read v0_0, whose result is ignored because it may not exist yet.
// Afterwards every one of the 100 must read back.
TEST_F(RegistryKeyTest, WritersOnSeveralThreadsLoseNoValue) {
  constexpr int kThreads = 4;
  constexpr int kValues = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      RegKey key(HKEY_LOCAL_MACHINE, kKey, win::KEY_ALL_ACCESS);
      for (int i = 0; i < kValues; ++i) {
        key.WriteValue("v" + std::to_string(t) + "_" + std::to_string(i),
                       static_cast<win::DWORD>(i));
        win::DWORD ignored;
        key.ReadValueDW("v0_0", &ignored);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  RegKey key(HKEY_LOCAL_MACHINE, kKey, win::KEY_READ);
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kValues; ++i) {
      // 999 lies outside 0 to 24, so a read that leaves the output untouched fails the check.
      win::DWORD value = 999;
      EXPECT_EQ(kSuccess,
                key.ReadValueDW("v" + std::to_string(t) + "_" + std::to_string(i), &value));
      EXPECT_EQ(static_cast<win::DWORD>(i), value);
    }
  }
}

}  // namespace
