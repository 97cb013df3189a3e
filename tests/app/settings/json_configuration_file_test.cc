#include "app/settings/json_configuration_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/another_user.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kDefault[] = "{\"flag\":true,\"name\":\"default\"}";

// The base with an Apply that only counts.
class CountingSettings : public CJsonConfigurationFileBase {
 public:
  explicit CountingSettings(const std::string& path) : CJsonConfigurationFileBase(path, kDefault) {}
  void Apply() override { ++applied; }
  std::atomic<int> applied{0};
};

class JsonConfigurationFileTest : public ::testing::Test {
 protected:
  std::string File() const { return dir_.path() + "/config/settings.tbcfg"; }
  void WriteSettings(const std::string& text) {
    mkdir((dir_.path() + "/config").c_str(), 0700);
    WriteFile(File(), text);
  }
  // The names in the config folder, to see that no temporary file is left.
  std::vector<std::string> ConfigFolderEntries() const {
    return testing_support::FolderNames(dir_.path() + "/config");
  }

  TempDir dir_;
};

TEST_F(JsonConfigurationFileTest, AMissingOrEmptyFileGetsTheDefaultText) {
  {
    CountingSettings settings(File());  // the folder is made as well
    EXPECT_EQ(kDefault, settings.GetContent());
    EXPECT_EQ(kDefault, ReadFile(File()));
  }
  WriteSettings("");
  CountingSettings settings(File());
  EXPECT_EQ(kDefault, ReadFile(File()));
  EXPECT_EQ(0, settings.applied.load());
}

// The settings are the user's alone: the file 0600, the folder made for it
// 0700, and an older file readable by others gets 0600 at its next save.
TEST_F(JsonConfigurationFileTest, TheFileAndItsFolderAreTheUsersAlone) {
  auto mode_of = [](const std::string& path) {
    struct stat st;
    EXPECT_EQ(0, stat(path.c_str(), &st)) << path;
    return st.st_mode & 0777;
  };
  {
    CountingSettings settings(File());
    EXPECT_EQ(0600u, mode_of(File()));
    EXPECT_EQ(0700u, mode_of(dir_.path() + "/config"));
  }
  ASSERT_EQ(0, chmod(File().c_str(), 0644));
  CountingSettings settings(File());
  EXPECT_TRUE(settings.SetBool("flag", false));
  EXPECT_EQ(0600u, mode_of(File()));
}

TEST_F(JsonConfigurationFileTest, GettersReadOnlyValuesOfTheirOwnType) {
  const struct {
    const char* text;
    bool has_flag;
    bool flag;
    bool has_name;
    const char* name;
  } cases[] = {
      {"{\"flag\":false,\"name\":\"\\u6e38\\u620f\"}", true, false, true,
       "\xE6\xB8\xB8\xE6\x88\x8F"},
      {"{}", false, false, false, ""},
      {"{\"flag\":\"true\",\"name\":5}", false, false, false, ""},
      {"{\"flag\":1,\"name\":null}", false, false, false, ""},
      {"/* a comment */ {\"flag\":true} // and another", true, true, false, ""},
      {"\xEF\xBB\xBF{\"flag\":false}", false, false, false, ""},  // a byte-order mark
      {"not json at all", false, false, false, ""},
      {"[{\"flag\":false}]", false, false, false, ""},  // an array root
      {"42", false, false, false, ""},
      {"null", false, false, false, ""},
      {"\"flag\"", false, false, false, ""},
      {"{\"flag\":false,}", false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteSettings(c.text);
    CountingSettings settings(File());
    bool flag = true;
    std::string name = "untouched";
    EXPECT_EQ(c.has_flag, settings.GetBool("flag", &flag));
    EXPECT_EQ(c.has_flag ? c.flag : true, flag);
    EXPECT_EQ(c.has_name, settings.GetString("name", &name));
    EXPECT_EQ(c.has_name ? c.name : "untouched", name);
    EXPECT_EQ(c.text, settings.GetContent());
  }
}

TEST_F(JsonConfigurationFileTest, NestingTooDeepToReadIsNoCrash) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  WriteSettings(deep);
  CountingSettings settings(File());
  bool flag = false;
  EXPECT_FALSE(settings.GetBool("flag", &flag));
  EXPECT_FALSE(settings.SetBool("flag", true));
  EXPECT_FALSE(settings.SetContentAndApply(deep));
  EXPECT_FALSE(settings.SetContentAndApply("{\"a\":" + deep + "}"));
  EXPECT_EQ(deep, ReadFile(File()));
}

TEST_F(JsonConfigurationFileTest, SettersRewriteTheWholeTextInTheStyledForm) {
  WriteSettings("{\"b\":1,\"a\":\"x\"}");
  CountingSettings settings(File());
  EXPECT_TRUE(settings.SetBool("flag", true));
  EXPECT_TRUE(settings.SetString("name", "\xE6\xB8\xB8\"\\"));
  const std::string styled =
      "{\n"
      "   \"a\" : \"x\",\n"
      "   \"b\" : 1,\n"
      "   \"flag\" : true,\n"
      "   \"name\" : \"\\u6e38\\\"\\\\\"\n"
      "}\n";
  EXPECT_EQ(styled, settings.GetContent());
  EXPECT_EQ(styled, ReadFile(File()));
  std::string name;
  EXPECT_TRUE(settings.GetString("name", &name));
  EXPECT_EQ("\xE6\xB8\xB8\"\\", name);
  EXPECT_EQ(0, settings.applied.load());
}

// A damaged file whose key holds a NUL: written out, that key would lose
// its tail and hide the value just set under the same name.
TEST_F(JsonConfigurationFileTest, ASetThatWouldNotReadBackLeavesTheFileAlone) {
  const std::string text = std::string("{\"game_path\u0000x\" : \"/old\", \"flag\" : false}");
  const std::string damaged =
      std::string("{\"game_path") + '\0' + "x\" : \"/old\", \"flag\" : false}";
  for (const std::string& stored : {text, damaged}) {
    WriteSettings(stored);
    CountingSettings settings(File());
    EXPECT_FALSE(settings.SetString("game_path", "/new"));
    EXPECT_FALSE(settings.SetBool("flag", true));
    EXPECT_EQ(stored, settings.GetContent());
    EXPECT_EQ(stored, ReadFile(File()));
  }
}

// Texts that hold no settings object: as the file they stay, byte for byte,
// and as a new text from the page they are refused.
const char* const kNotAnObject[] = {
    "not json", "[1,2,3]", "42", "null", "\"text\"", "", "   ", "\xEF\xBB\xBF{}", "{\"a\":1,}",
};

// The writer would store another key or another text than the one asked
// for: the setter refuses, and the file keeps every byte.
TEST_F(JsonConfigurationFileTest, KeysAndTextsTheFileCannotHoldAsTheyAreAreRefused) {
  using namespace std::string_literals;
  const struct {
    std::string key;
    std::string value;
  } refused[] = {
      {"name",
       "\xDD"
       "a"},                     // a lead byte that would swallow the next
      {"name", "ok\xFF"},        // a byte UTF-8 never uses
      {"name", "\xED\xA0\x80"},  // an encoded surrogate
      {"name", "\xC0\xAF"},      // an overlong '/'
      {"name", "\xE6\xB8"},      // cut short
      {"na\0me"s, "x"},          // written as "na", a second key
      {"\0"s, "x"},
      {"key\xFE", "x"},
  };
  const std::string text = "{\"flag\":true,\"name\":\"kept\"}";
  WriteSettings(text);
  CountingSettings settings(File());
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.key) + " " + testing::PrintToString(c.value));
    EXPECT_FALSE(settings.SetString(c.key, c.value));
    if (c.value == "x") {
      EXPECT_FALSE(settings.SetBool(c.key, false));
    }
    EXPECT_EQ(text, ReadFile(File()));
    EXPECT_EQ(text, settings.GetContent());
  }
  // Text that is UTF-8 is stored as it is, a zero byte in a value included.
  const std::string value = "\xE6\xB8\xB8\0\xF0\x9F\x98\x80"s;
  EXPECT_TRUE(settings.SetString("name", value));
  std::string name;
  EXPECT_TRUE(settings.GetString("name", &name));
  EXPECT_EQ(value, name);
  CountingSettings reread(File());
  EXPECT_TRUE(reread.GetString("name", &name));
  EXPECT_EQ(value, name);
}

TEST_F(JsonConfigurationFileTest, ASettingsFileThatIsNotAnObjectIsNeverLost) {
  for (const char* text : kNotAnObject) {
    if (*text == '\0') continue;  // an empty file gets the default text
    SCOPED_TRACE(text);
    WriteSettings(text);
    {
      CountingSettings settings(File());
      EXPECT_FALSE(settings.SetBool("flag", false));
      EXPECT_EQ(text, ReadFile(File()));
      EXPECT_FALSE(settings.SetString("name", "x"));
      EXPECT_EQ(text, ReadFile(File()));
      for (const char* refused : kNotAnObject) {
        EXPECT_FALSE(settings.SetContentAndApply(refused));
        EXPECT_FALSE(settings.SetContent(refused));
        EXPECT_EQ(text, ReadFile(File()));
      }
      EXPECT_EQ(0, settings.applied.load());
      settings.Save();
      settings.SaveAndReload();
      EXPECT_EQ(text, ReadFile(File()));
    }
    EXPECT_EQ(text, ReadFile(File())) << "the save on destruction";
  }
}

// What a settings file may be when it cannot be read: the user's settings
// may be behind it, so the client goes by the defaults, says so, writes
// nothing there and answers every save as failed.
TEST_F(JsonConfigurationFileTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string kept = "{\"flag\":false,\"name\":\"the user's\"}";
  const std::string elsewhere = dir_.path() + "/elsewhere.tbcfg";
  struct Case {
    const char* what;
    // Puts the thing at the path; returns a descriptor to close after the
    // load, or -1.
    std::function<int(const std::string& file)> make;
  };
  std::vector<Case> cases = {
      // A writer held open, so that a reader that waited for one would not
      // hang the test but be seen writing over the FIFO.
      {"a FIFO",
       [](const std::string& file) {
         EXPECT_EQ(0, mkfifo(file.c_str(), 0600));
         return open(file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
       }},
      {"a folder",
       [&](const std::string& file) {
         EXPECT_EQ(0, mkdir(file.c_str(), 0700));
         WriteFile(file + "/inside", kept);
         return -1;
       }},
      {"a link to the user's settings",
       [&](const std::string& file) {
         WriteFile(elsewhere, kept);
         EXPECT_EQ(0, symlink(elsewhere.c_str(), file.c_str()));
         return -1;
       }},
      {"a link to nothing",
       [](const std::string& file) {
         EXPECT_EQ(0, symlink("/nonexistent/settings.tbcfg", file.c_str()));
         return -1;
       }},
      // Valid settings, were they read whole: past the 1 MB settings are
      // read with.
      {"a file larger than any settings",
       [&](const std::string& file) {
         WriteFile(file, kept + std::string(1 << 20, ' '));
         return -1;
       }},
      {"a socket",
       [](const std::string& file) {
         const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         const sockaddr_un address = testing_support::UnixSocketAddress(file);
         EXPECT_EQ(0, bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
         return fd;
       }},
  };
  // Root reads a file of mode 000 all the same.
  if (!testing_support::CanActAsAnotherUser()) {
    cases.push_back({"a file without the right to read it", [&](const std::string& file) {
                       WriteFile(file, kept);
                       EXPECT_EQ(0, chmod(file.c_str(), 0));
                       return -1;
                     }});
  }
  auto describe = [](const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return std::string("nothing");
    char target[256] = {};
    if (S_ISLNK(st.st_mode) && readlink(path.c_str(), target, sizeof(target) - 1) < 0) {
      target[0] = '?';
    }
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " + target;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::RemoveTree(dir_.path() + "/config");
    unlink(elsewhere.c_str());
    mkdir((dir_.path() + "/config").c_str(), 0700);
    const int held = c.make(File());
    const std::string before = describe(File());
    {
      CountingSettings settings(File());
      if (held >= 0) close(held);
      EXPECT_TRUE(settings.FileUnreadable());
      EXPECT_EQ(kDefault, settings.GetContent());
      bool flag = false;
      EXPECT_TRUE(settings.GetBool("flag", &flag));
      EXPECT_TRUE(flag);
      EXPECT_FALSE(settings.Save());
      EXPECT_FALSE(settings.SetBool("flag", false));
      EXPECT_FALSE(settings.SetContentAndApply("{\"name\":\"page\"}"));
      EXPECT_FALSE(settings.SaveAndReload());
      EXPECT_EQ(0, settings.applied.load());
      EXPECT_EQ(kDefault, settings.GetContent());
      EXPECT_EQ(before, describe(File()));
    }
    EXPECT_EQ(before, describe(File())) << "the save on destruction";
    EXPECT_EQ(std::vector<std::string>{"settings.tbcfg"}, ConfigFolderEntries());
    if (c.what == std::string("a link to the user's settings")) {
      EXPECT_EQ(kept, ReadFile(elsewhere));
    } else if (c.what == std::string("a folder")) {
      EXPECT_EQ(kept, ReadFile(File() + "/inside"));
    }
  }

  // Once the user has taken the thing away, the settings of this run are
  // saved there; and a Load that reads the file again goes by it.
  testing_support::RemoveTree(dir_.path() + "/config");
  mkdir((dir_.path() + "/config").c_str(), 0700);
  ASSERT_EQ(0, mkfifo(File().c_str(), 0600));
  CountingSettings settings(File());
  ASSERT_TRUE(settings.FileUnreadable());
  ASSERT_EQ(0, unlink(File().c_str()));
  EXPECT_TRUE(settings.SetContentAndApply("{\"name\":\"page\"}"));
  EXPECT_FALSE(settings.FileUnreadable());
  EXPECT_EQ("{\"name\":\"page\"}", ReadFile(File()));
  ASSERT_EQ(0, unlink(File().c_str()));
  ASSERT_EQ(0, mkfifo(File().c_str(), 0600));
  EXPECT_TRUE(settings.Reload());
  EXPECT_TRUE(settings.FileUnreadable());
  ASSERT_EQ(0, unlink(File().c_str()));
  WriteFile(File(), kept);
  EXPECT_TRUE(settings.Reload());
  EXPECT_FALSE(settings.FileUnreadable());
  EXPECT_EQ(kept, settings.GetContent());
}

TEST_F(JsonConfigurationFileTest, ThePagesTextIsTakenOnlyWhenItIsAnObject) {
  WriteSettings(kDefault);
  CountingSettings settings(File());
  for (const char* refused : kNotAnObject) {
    EXPECT_FALSE(settings.SetContentAndApply(refused)) << refused;
  }
  EXPECT_EQ(0, settings.applied.load());
  EXPECT_EQ(kDefault, ReadFile(File()));

  // Applied also when the text is the one already held.
  EXPECT_TRUE(settings.SetContentAndApply(kDefault));
  EXPECT_EQ(1, settings.applied.load());
  const std::string page_text = "{\"flag\":false,\"name\":\"page\"}";
  EXPECT_TRUE(settings.SetContentAndApply(page_text));
  EXPECT_EQ(2, settings.applied.load());
  EXPECT_EQ(page_text, ReadFile(File()));
  EXPECT_EQ(page_text, settings.GetContent());

  EXPECT_TRUE(settings.SetContent("{}"));
  EXPECT_EQ(2, settings.applied.load());
  EXPECT_EQ("{}", ReadFile(File()));
}

TEST_F(JsonConfigurationFileTest, ASaveNeverTruncatesTheOldFileInPlace) {
  WriteSettings(kDefault);
  const std::string old_copy = dir_.path() + "/old-link";
  ASSERT_EQ(0, link(File().c_str(), old_copy.c_str()));
  CountingSettings settings(File());
  EXPECT_TRUE(settings.SetBool("flag", false));
  // The old file was replaced as a whole, not rewritten: its other name
  // still shows the old text, and no temporary file is left behind.
  EXPECT_EQ(kDefault, ReadFile(old_copy));
  EXPECT_NE(kDefault, ReadFile(File()));
  EXPECT_EQ(std::vector<std::string>{"settings.tbcfg"}, ConfigFolderEntries());
}

// A save that cannot be written is answered as failed, whichever way it
// fails, and changes nothing: the file keeps its old text whole, nothing
// half-written is left beside it, and the text in memory stays the one the
// file holds, so that no later save or start finds another.
TEST_F(JsonConfigurationFileTest, ASaveThatCannotBeWrittenFailsAndChangesNothing) {
  const std::string old_text = "{\"flag\":true,\"name\":\"old\"}";
  const struct {
    const char* what;
    // Sets the failure up once the settings are loaded.
    std::function<void(const std::string& file)> break_disk;
    bool file_stays;
  } cases[] = {
      {"a full disk", nullptr, true},
      {"a folder where the file was",
       [](const std::string& file) {
         unlink(file.c_str());
         ASSERT_EQ(0, mkdir(file.c_str(), 0700));
         WriteFile(file + "/inside", "x");
       },
       false},
      {"a file where the folder was",
       [](const std::string& file) {
         const std::string folder = file.substr(0, file.rfind('/'));
         unlink(file.c_str());
         ASSERT_EQ(0, rmdir(folder.c_str()));
         WriteFile(folder, "not a folder");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::RemoveTree(dir_.path() + "/config");
    WriteSettings(old_text);
    CountingSettings settings(File());
    ASSERT_EQ(old_text, settings.GetContent());
    std::unique_ptr<testing_support::FullDisk> full;
    if (c.break_disk) {
      c.break_disk(File());
    } else {
      full = std::make_unique<testing_support::FullDisk>();
    }
    EXPECT_FALSE(settings.Save());
    EXPECT_FALSE(settings.SetBool("flag", false));
    EXPECT_FALSE(settings.SetString("name", "new"));
    EXPECT_FALSE(settings.SetContent("{\"name\":\"page\"}"));
    EXPECT_FALSE(settings.SetContentAndApply("{\"name\":\"page\"}"));
    EXPECT_EQ(0, settings.applied.load());
    EXPECT_EQ(old_text, settings.GetContent());
    bool flag = false;
    EXPECT_TRUE(settings.GetBool("flag", &flag));
    EXPECT_TRUE(flag);
    full.reset();
    if (c.file_stays) {
      EXPECT_EQ(old_text, ReadFile(File()));
      EXPECT_EQ(std::vector<std::string>{"settings.tbcfg"}, ConfigFolderEntries());
    }
  }
  // Once the disk has room again, the same change is saved.
  testing_support::RemoveTree(dir_.path() + "/config");
  WriteSettings(old_text);
  CountingSettings settings(File());
  {
    testing_support::FullDisk full;
    ASSERT_FALSE(settings.SetContentAndApply("{\"name\":\"page\"}"));
  }
  EXPECT_TRUE(settings.SetContentAndApply("{\"name\":\"page\"}"));
  EXPECT_EQ(1, settings.applied.load());
  EXPECT_EQ("{\"name\":\"page\"}", ReadFile(File()));
}

// Settings without a file to keep them in cannot be saved, and say so.
TEST_F(JsonConfigurationFileTest, WithoutAPathNothingIsSaved) {
  CountingSettings settings("");
  EXPECT_EQ(kDefault, settings.GetContent());
  EXPECT_FALSE(settings.Save());
  EXPECT_FALSE(settings.SetBool("flag", false));
  EXPECT_EQ(kDefault, settings.GetContent());
}

TEST_F(JsonConfigurationFileTest, ALostFileIsWrittenAgainFromMemory) {
  CountingSettings settings(File());
  EXPECT_TRUE(settings.SetBool("flag", false));
  const std::string text = settings.GetContent();
  unlink(File().c_str());
  EXPECT_TRUE(settings.Save());
  EXPECT_EQ(text, ReadFile(File()));
  // Reload reads what the file holds now.
  WriteFile(File(), "{\"edited\":true}");
  EXPECT_TRUE(settings.Reload());
  EXPECT_EQ("{\"edited\":true}", settings.GetContent());
}

TEST_F(JsonConfigurationFileTest, ReadersAndWritersOnSeveralThreadsSeeWholeTexts) {
  WriteSettings("{\"flag\":true,\"name\":\"a\"}");
  CountingSettings settings(File());
  const std::string text_a = "{\"flag\":true,\"name\":\"a\"}";
  const std::string text_b =
      "{\"flag\":false,\"name\":\"b\",\"padding\":\"" + std::string(4000, 'p') + "\"}";
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        bool flag = false;
        std::string name;
        const bool has_flag = settings.GetBool("flag", &flag);
        const bool has_name = settings.GetString("name", &name);
        const std::string content = settings.GetContent();
        if (!has_flag || !has_name || (name != "a" && name != "b")) ++torn;
        if (!CJsonConfigurationFileBase::IsJsonObjectText(content)) ++torn;
      }
    });
  }
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      settings.SetContentAndApply(i % 2 ? text_a : text_b);
      settings.SetBool("flag", i % 3 == 0);
    }
  });
  writer.join();
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(0, torn.load());
  EXPECT_EQ(200, settings.applied.load());
  EXPECT_EQ(settings.GetContent(), ReadFile(File()));
}

// What is at the path and, for a link, what it names: to see that nothing
// there changed.
std::string Describe(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return "nothing";
  std::string description = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino);
  char target[512] = {};
  if (S_ISLNK(st.st_mode) && readlink(path.c_str(), target, sizeof(target) - 1) > 0) {
    description += std::string(" -> ") + target;
  }
  return description + " " + ReadFile(path);
}

// Another program changes the file while the settings are held (an editor
// renaming its new file into place, a sync tool deleting it, a dotfile
// manager putting a link there): the end of the settings writes nothing,
// so the change stays byte for byte. A save the user asks for still
// writes, but never through or over a link.
TEST_F(JsonConfigurationFileTest, AnotherProgramsChangeOutlivesTheSettings) {
  const std::string theirs = "{\"flag\":true,\"x64client\":true,\"their_key\":1}";
  const std::string elsewhere = dir_.path() + "/dotfiles-settings.tbcfg";
  const struct {
    const char* what;
    std::function<void(const std::string& file)> change;
    bool plain_file;
  } cases[] = {
      {"a new file renamed into place",
       [&](const std::string& file) {
         WriteFile(file + ".new", theirs);
         ASSERT_EQ(0, rename((file + ".new").c_str(), file.c_str()));
       },
       true},
      {"the file deleted", [](const std::string& file) { ASSERT_EQ(0, unlink(file.c_str())); },
       false},
      {"a link put in its place",
       [&](const std::string& file) {
         WriteFile(elsewhere, theirs);
         ASSERT_EQ(0, unlink(file.c_str()));
         ASSERT_EQ(0, symlink(elsewhere.c_str(), file.c_str()));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::RemoveTree(dir_.path() + "/config");
    unlink(elsewhere.c_str());
    WriteSettings(kDefault);
    std::string after;
    {
      CountingSettings settings(File());
      // A change of the settings' own, saved at once, before the other's.
      ASSERT_TRUE(settings.SetBool("flag", false));
      c.change(File());
      after = Describe(File());
    }
    EXPECT_EQ(after, Describe(File()));
    if (c.plain_file) {
      EXPECT_EQ(theirs, ReadFile(File()));
      // The user's own save, asked for after the change, is written.
      CountingSettings settings(File());
      EXPECT_TRUE(settings.SetContentAndApply("{\"name\":\"the user's\"}"));
      EXPECT_EQ("{\"name\":\"the user's\"}", ReadFile(File()));
    }
  }
  // A link that comes while the settings are held is not saved through or
  // over, whichever save is asked for.
  testing_support::RemoveTree(dir_.path() + "/config");
  unlink(elsewhere.c_str());
  WriteSettings(kDefault);
  CountingSettings settings(File());
  WriteFile(elsewhere, theirs);
  ASSERT_EQ(0, unlink(File().c_str()));
  ASSERT_EQ(0, symlink(elsewhere.c_str(), File().c_str()));
  const std::string link = Describe(File());
  EXPECT_FALSE(settings.SetContentAndApply("{\"name\":\"page\"}"));
  EXPECT_FALSE(settings.SetBool("flag", false));
  EXPECT_FALSE(settings.Save());
  EXPECT_EQ(0, settings.applied.load());
  EXPECT_EQ(kDefault, settings.GetContent());
  EXPECT_EQ(link, Describe(File()));
  EXPECT_EQ(theirs, ReadFile(elsewhere));
}

// A text the settings cannot read, replaced by a save, is first kept beside
// the file: one copy, the latest, the user's alone; the save says where.
// When the copy cannot be made, the text is not replaced.
TEST_F(JsonConfigurationFileTest, UnreadableTextIsKeptBesideTheFileBeforeASaveReplacesIt) {
  const std::string deep = "{\"game_path\":\"/games/hots\",\"deep\":" + std::string(100000, '[') +
                           std::string(100000, ']') + "}";
  const char* const unreadable[] = {
      "{\"game_path\":\"/games/hots\",\"x64client\":true,\"main_wnd_close\":\"exit\",}",
      "{\"flag\":false",
      "[{\"flag\":false}]",
      "\xEF\xBB\xBF{\"flag\":false}",
      "not json",
      // Read here, but not by the page that edits the settings, which then
      // saves the defaults and the form.
      "{\"game_path\":\"/games/hots\" /* mine */}",
  };
  std::vector<std::string> texts(std::begin(unreadable), std::end(unreadable));
  texts.push_back(deep);
  const std::string copy = File() + ".unreadable";
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    testing_support::RemoveTree(dir_.path() + "/config");
    WriteSettings(text);
    CountingSettings settings(File());
    EXPECT_FALSE(settings.ContentReadable());
    EXPECT_EQ(copy, settings.KeptCopyPath());
    std::string kept = "stale";
    EXPECT_TRUE(settings.SetContentAndApply("{\"name\":\"page\"}", &kept));
    EXPECT_EQ(copy, kept);
    EXPECT_EQ(text, ReadFile(copy));
    EXPECT_EQ("{\"name\":\"page\"}", ReadFile(File()));
    EXPECT_TRUE(settings.ContentReadable());
    struct stat st;
    ASSERT_EQ(0, stat(copy.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // A text the settings read is replaced without a copy: the one kept
    // stays as it was.
    EXPECT_TRUE(settings.SetContentAndApply("{\"name\":\"again\"}", &kept));
    EXPECT_EQ("", kept);
    EXPECT_EQ(text, ReadFile(copy));
  }

  // The latest unreadable text takes the copy's place, also one another
  // program wrote during the run.
  WriteFile(File(), "{\"second\":1,}");
  CountingSettings settings(File());
  ASSERT_TRUE(settings.SetContentAndApply("{\"name\":\"third\"}"));
  EXPECT_EQ("{\"second\":1,}", ReadFile(copy));
  WriteFile(File(), "{\"fourth\":1,}");
  std::string kept;
  ASSERT_TRUE(settings.SetContentAndApply("{\"name\":\"fifth\"}", &kept));
  EXPECT_EQ(copy, kept);
  EXPECT_EQ("{\"fourth\":1,}", ReadFile(copy));
  EXPECT_EQ((std::vector<std::string>{"settings.tbcfg", "settings.tbcfg.unreadable"}),
            ConfigFolderEntries());

  // A text of nothing but blanks holds nothing to keep.
  WriteFile(File(), " \n");
  ASSERT_EQ(0, unlink(copy.c_str()));
  ASSERT_TRUE(settings.SetContentAndApply("{\"name\":\"sixth\"}", &kept));
  EXPECT_EQ("", kept);
  EXPECT_EQ(std::vector<std::string>{"settings.tbcfg"}, ConfigFolderEntries());

  // No copy, no save: the text stays, and the save is answered as failed.
  const std::string text = "{\"game_path\":\"/games/hots\",}";
  WriteFile(File(), text);
  CountingSettings held(File());
  ASSERT_EQ(0, mkdir(copy.c_str(), 0700));
  EXPECT_FALSE(held.SetContentAndApply("{\"name\":\"page\"}", &kept));
  EXPECT_EQ("", kept);
  EXPECT_EQ(text, ReadFile(File()));
  EXPECT_EQ(text, held.GetContent());
  EXPECT_EQ(0, held.applied.load());
}

}  // namespace
