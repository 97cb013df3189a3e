/*
 * Tests the login store, a sectioned key=value file at config/LocalInfo.ini, through both the
 * Guest accessors of CTamblinHOSSettings and the free ReadLocalInfo/WriteLocalInfo functions. Each
 * test gets private folders from PrivateSettingsFolders, and SetUp creates config/ so that the
 * first write has a parent folder. The tests check the defaults when there is no file, the exact
 * file text after writes, lenient reading of files written by hand, one rename into place per
 * login save with mode 0600, and refusal to read or write when the store's name is taken by a
 * link, a folder, a FIFO or an oversized file.
 */
#include "app/settings/local_info_store.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings/tamblin_hos_settings.h"
#include "foundation/directory_tree.h"
#include "tests/app/settings/private_settings_folders.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::WriteFile;

class LocalInfoStoreTest : public ::testing::Test {
 protected:
  // CreateParentDirectory reports success as 0; without config/ the store could not be created on
  // the first write.
  void SetUp() override { ASSERT_EQ(0u, CreateParentDirectory(folders_.LoginStoreFile())); }

  // Redirects the executable directory and the XDG and Wine variables for the fixture's lifetime,
  // so every path below lands in temporary folders.
  testing_support::PrivateSettingsFolders folders_;
};

TEST_F(LocalInfoStoreTest, TheStoreIsBesideTheProgram) {
  // LocalInfoFilePath is derived from the executable directory that folders_ redirected, so it
  // equals program/config/LocalInfo.ini.
  EXPECT_EQ(folders_.LoginStoreFile(), LocalInfoFilePath());
}

TEST_F(LocalInfoStoreTest, WithoutAFileEverythingReadsAsItsDefault) {
  CTamblinHOSSettings settings(folders_.SettingsFile());
  bool check = true;
  // Outputs are seeded with values that differ from the defaults, so a getter that left its output
  // untouched would fail the checks below.
  std::string door = "x", key = "x", key2 = "x";
  // A missing store is not an error: each getter still returns true and yields false or an empty
  // string.
  EXPECT_TRUE(settings.GetGuestCheck(&check));
  EXPECT_TRUE(settings.GetGuestDoor(&door));
  EXPECT_TRUE(settings.GetGuestKey(&key));
  EXPECT_TRUE(settings.GetGuestKey2(&key2));
  EXPECT_FALSE(check);
  EXPECT_EQ("", door);
  EXPECT_EQ("", key);
  EXPECT_EQ("", key2);
  // Unlike the Guest getters, the free readers return the caller's fallback when the key is
  // absent.
  EXPECT_EQ("fallback", ReadLocalInfoString("Guest", "Door", "fallback"));
  EXPECT_EQ(3, ReadLocalInfoInt("Guest", "Check", 3));
}

TEST_F(LocalInfoStoreTest, TheLoginLivesInTheGuestSectionAndNowhereElse) {
  CTamblinHOSSettings settings(folders_.SettingsFile());
  // Snapshot of the settings file, so the check at the end can show that Guest writes never touch
  // it.
  const std::string settings_text = ReadFile(folders_.SettingsFile());
  EXPECT_TRUE(settings.SetGuestCheck(true));
  EXPECT_TRUE(settings.SetGuestDoor("RG9vcg=="));
  EXPECT_TRUE(settings.SetGuestKey2("S2V5Mg=="));
  EXPECT_TRUE(settings.SetGuestKey(""));
  // Keys are appended in the order they were first written, and an empty value is written as
  // "Key=" rather than removed.
  EXPECT_EQ("[Guest]\nCheck=1\nDoor=RG9vcg==\nKey2=S2V5Mg==\nKey=\n",
            ReadFile(folders_.LoginStoreFile()));
  EXPECT_EQ(settings_text, ReadFile(folders_.SettingsFile()));

  bool check = false;
  std::string door, key2;
  settings.GetGuestCheck(&check);
  settings.GetGuestDoor(&door);
  settings.GetGuestKey2(&key2);
  EXPECT_TRUE(check);
  EXPECT_EQ("RG9vcg==", door);
  EXPECT_EQ("S2V5Mg==", key2);

  EXPECT_TRUE(settings.SetGuestCheck(false));
  EXPECT_TRUE(settings.SetGuestDoor(""));
  // Rewriting existing keys keeps their places, and emptying Door leaves "Door=" in the file.
  EXPECT_EQ("[Guest]\nCheck=0\nDoor=\nKey2=S2V5Mg==\nKey=\n", ReadFile(folders_.LoginStoreFile()));
}

TEST_F(LocalInfoStoreTest, ValuesWrittenByHandAreReadAsWindowsReadsThem) {
  CTamblinHOSSettings settings(folders_.SettingsFile());
  // The check is read as an integer from its leading digits and is true when that integer is
  // nonzero: "5" is true, while "-1", "abc" and "" give 0 and therefore false.
  const struct {
    const char* check;
    bool expected;
  } checks[] = {{"1", true}, {"5", true}, {"0", false}, {"abc", false}, {"", false}, {"-1", false}};
  for (const auto& c : checks) {
    // The section header is upper case, the key lower case and the lines end in CRLF, yet the
    // lookup still finds the value.
    WriteFile(folders_.LoginStoreFile(), std::string("[GUEST]\r\ncheck=") + c.check + "\r\n");
    bool check = !c.expected;
    settings.GetGuestCheck(&check);
    EXPECT_EQ(c.expected, check) << c.check;
  }

  const std::string long_value(2000, 'k');
  // A comment line comes before the section and a second section follows it; the Door in [Other]
  // must not be read as the Guest Door.
  WriteFile(folders_.LoginStoreFile(),
            "; mine\n[Guest]\nKey=" + long_value + "\n[Other]\nDoor=no\n");
  std::string key;
  settings.GetGuestKey(&key);
  // A 2000-character value reads back truncated to its first 1023 characters.
  EXPECT_EQ(long_value.substr(0, 1023), key);
  std::string door = "x";
  settings.GetGuestDoor(&door);
  EXPECT_EQ("", door);

  // Emptying "Key" keeps the rest of the file.
  settings.SetGuestKey("");
  // Emptying rewrites only the Key line, keeping the comment and the [Other] section byte for
  // byte.
  EXPECT_EQ("; mine\n[Guest]\nKey=\n[Other]\nDoor=no\n", ReadFile(folders_.LoginStoreFile()));
}

TEST_F(LocalInfoStoreTest, TheFreeFunctionsReadAndWriteAnySection) {
  EXPECT_TRUE(WriteLocalInfoString("Other", "Name", "value"));
  // The integer writer's result is not checked here; the file text below shows what it wrote.
  WriteLocalInfoInt("Other", "Count", -12);
  WriteLocalInfoInt("Other", "Big", 2147483647);
  // Section and key names match regardless of case.
  EXPECT_EQ("value", ReadLocalInfoString("other", "name", ""));
  // "-12" is stored as written but reads back as 0, not the fallback 9: the key exists, and a
  // leading '-' yields no digits.
  EXPECT_EQ(0, ReadLocalInfoInt("Other", "Count", 9));  // no leading digit
  EXPECT_EQ(2147483647, ReadLocalInfoInt("Other", "Big", 9));
  // A new section gets its header, and its keys follow in write order.
  EXPECT_EQ("[Other]\nName=value\nCount=-12\nBig=2147483647\n",
            ReadFile(folders_.LoginStoreFile()));
  // A value the file could not hold is refused and changes nothing.
  EXPECT_FALSE(WriteLocalInfoString("Other", "Name", "two\nlines"));
  // The refused multi-line value left the earlier value in place.
  EXPECT_EQ("value", ReadLocalInfoString("Other", "Name", ""));
}

// A remembered login is saved in one rewrite of the store: a kill at any
// moment leaves the three values of one save or of the other, never the
// account of one beside the password of another.
TEST_F(LocalInfoStoreTest, ALoginIsSavedInOneRewrite) {
  CTamblinHOSSettings settings(folders_.SettingsFile());
  // The first save is made with check false, and then Key is written empty; this sets the order
  // Door, Key2, Check, Key that the expected text at the end keeps.
  EXPECT_TRUE(settings.SetGuestLogin("b2xk", "b2xkMg==", false));
  EXPECT_TRUE(settings.SetGuestKey(""));

  // The watch goes on the folder, because a file renamed onto the store's name is reported there
  // as IN_MOVED_TO.
  const std::string folder =
      folders_.LoginStoreFile().substr(0, folders_.LoginStoreFile().rfind('/'));
  // Non-blocking, so the read loop ends as soon as the queued events are drained instead of
  // waiting for more.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO), 0);
  EXPECT_TRUE(settings.SetGuestLogin("bmV3", "bmV3Mg==", true));
  // Every file that took the store's name.
  int replacements = 0;
  // Aligned for inotify_event, so the casts below read aligned headers.
  alignas(inotify_event) char buffer[4096];
  ssize_t size = 0;
  while ((size = read(watch, buffer, sizeof buffer)) > 0) {
    // Events vary in length: a fixed header followed by len bytes of name, so each step advances
    // past both.
    for (char* at = buffer; at < buffer + size;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Only moves onto the store's own name are counted; other names seen in the folder are
      // ignored.
      if (event->len > 0 && std::string(event->name) == "LocalInfo.ini") ++replacements;
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(watch);
  // Exactly one move onto the store's name, so all three values of the new login arrived in a
  // single rewrite.
  EXPECT_EQ(1, replacements);
  EXPECT_EQ("[Guest]\nDoor=bmV3\nKey2=bmV3Mg==\nCheck=1\nKey=\n",
            ReadFile(folders_.LoginStoreFile()));
  struct stat st;
  ASSERT_EQ(0, stat(folders_.LoginStoreFile().c_str(), &st));
  // The replacing file is readable and writable by its owner only.
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

// What the store may not use, left as it is: nothing remembered is read
// from it, nothing is remembered into it or emptied in it (a link keeps its
// target's old secret rather than being replaced by a file that hides it),
// and the store says so for the login window to tell.
TEST_F(LocalInfoStoreTest, WhatIsNotAPlainFileOfItsSizeIsLeftAlone) {
  const std::string store = folders_.LoginStoreFile();
  // This text would give check true and non-empty values if it were ever read.
  const std::string remembered = "[Guest]\nCheck=1\nDoor=RG9vcg==\nKey2=S2V5Mg==\nKey=b2xk\n";
  // The link target sits in the program folder, outside config/, so the folder listing below does
  // not see it.
  const std::string elsewhere = folders_.program() + "/dotfiles-LocalInfo.ini";
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const std::vector<Case> cases = {
      {"a link to a remembered login",
       [&] {
         WriteFile(elsewhere, remembered);
         ASSERT_EQ(0, symlink(elsewhere.c_str(), store.c_str()));
       }},
      {"a link to nothing", [&] { ASSERT_EQ(0, symlink(elsewhere.c_str(), store.c_str())); }},
      {"a folder",
       [&] {
         ASSERT_EQ(0, mkdir(store.c_str(), 0700));
         WriteFile(store + "/inside", remembered);
       }},
      {"a FIFO", [&] { ASSERT_EQ(0, mkfifo(store.c_str(), 0600)); }},
      {"a file past the size a store has",
       [&] {
         WriteFile(store, remembered);
         // This extends the file to (1 << 20) + 1 = 1,048,577 bytes, one byte past the size a
         // store may have.
         ASSERT_EQ(0, truncate(store.c_str(), (1 << 20) + 1));
       }},
  };
  // lstat describes the link itself rather than its target; mode, inode, size and the target's
  // text together change if the name is replaced or the target is written. An absent name gives
  // "nothing".
  auto describe = [&] {
    struct stat st;
    if (lstat(store.c_str(), &st) != 0) return std::string("nothing");
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " +
           std::to_string(st.st_size) + " " + ReadFile(elsewhere);
  };
  CTamblinHOSSettings settings(folders_.SettingsFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's entry, whether it was a folder, a link or a file, before the next
    // one is made.
    testing_support::RemoveTree(store);
    unlink(elsewhere.c_str());
    c.make();
    const std::string before = describe();
    // Each kind of entry makes the store unusable, which the login window can report.
    EXPECT_FALSE(LocalInfoFileUsable());
    bool check = true;
    std::string door = "x", key = "x", key2 = "x";
    settings.GetGuestCheck(&check);
    settings.GetGuestDoor(&door);
    settings.GetGuestKey(&key);
    settings.GetGuestKey2(&key2);
    // Reads fall back to defaults even when the link target or the folder holds a remembered
    // login.
    EXPECT_FALSE(check);
    EXPECT_EQ("", door + key + key2);
    // Every kind of write is refused, including emptying the key and saving an empty login.
    EXPECT_FALSE(settings.SetGuestKey(""));
    EXPECT_FALSE(settings.SetGuestLogin("bmV3", "bmV3Mg==", true));
    EXPECT_FALSE(settings.SetGuestLogin("", "", false));
    EXPECT_FALSE(settings.SetGuestCheck(false));
    // Neither the entry at the store's name nor the link target changed.
    EXPECT_EQ(before, describe());
    // Nothing was left beside it either.
    EXPECT_EQ((std::vector<std::string>{"HosSetting.tbcfg", "LocalInfo.ini"}),
              testing_support::FolderNames(folders_.program() + "/config"));
  }
  // Once it is a plain file again, it is the store.
  testing_support::RemoveTree(store);
  unlink(elsewhere.c_str());
  // An absent store counts as usable, since a write can create it.
  EXPECT_TRUE(LocalInfoFileUsable());
  WriteFile(store, remembered);
  EXPECT_TRUE(LocalInfoFileUsable());
  bool check = false;
  settings.GetGuestCheck(&check);
  // The plain file's Check=1 is read again.
  EXPECT_TRUE(check);
  EXPECT_TRUE(settings.SetGuestLogin("", "", false));
}

}  // namespace
