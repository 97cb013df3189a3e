/*
 * Tests an INI reader and writer shaped like the Windows private profile functions. The fixture
 * gives each test a fresh LocalInfo.ini path in a temporary folder. It wraps
 * GetPrivateProfileString so that every read also checks the returned count against the UTF-16
 * length of the text. The tests cover defaults, case-insensitive lookup, quotes and blanks,
 * cutting to a buffer counted in UTF-16 units, number parsing, and writes that keep every other
 * line and its line ending. They also cover multi-key writes that land together or not at all,
 * refusal of bad input, 0600 permissions and writers on several threads.
 */
#include "platform/win/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

class ProfileFileTest : public ::testing::Test {
 protected:
  // out starts as "garbage" so a read that left it untouched would show. size counts UTF-16 units
  // including the terminator, so the default 1024 yields at most 1023 units.
  std::string Read(const std::string& section, const std::string& key,
                   const std::string& fallback = "dflt", win::DWORD size = 1024) {
    std::string out = "garbage";
    const win::DWORD units =
        win::GetPrivateProfileString(section, key, fallback, &out, size, file_);
    EXPECT_EQ(units, Utf16Units(out)) << "the count is in UTF-16 units of what came back";
    return out;
  }

  // Continuation bytes (10xxxxxx) add nothing, and a lead byte of 0xF0 or above starts a four-byte
  // character that takes a surrogate pair, so it adds 2; every other byte adds 1. For example, two
  // three-byte characters, one four-byte character and "z" give 1+1+2+1 = 5.
  static win::DWORD Utf16Units(const std::string& text) {
    win::DWORD units = 0;
    for (unsigned char c : text) {
      if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
    }
    return units;
  }

  TempDir dir_;
  // Initialised from dir_, which is declared first and so is constructed before it.
  std::string file_ = dir_.Child("LocalInfo.ini");
};

TEST_F(ProfileFileTest, AMissingFileSectionOrKeyGivesTheDefault) {
  // With no file at all, the string read gives the default and GetPrivateProfileInt gives the
  // number passed in.
  EXPECT_EQ("dflt", Read("Guest", "Door"));
  EXPECT_EQ("", Read("Guest", "Door", ""));
  EXPECT_EQ("  lead", Read("Guest", "Door", "  lead \t "));  // trailing blanks go
  EXPECT_EQ(7u, win::GetPrivateProfileInt("Guest", "Check", 7, file_));

  WriteFile(file_, "[Guest]\nCheck=1\n[Other]\nDoor=x\n");
  // Door exists only in another section and Missing is no section at all; both fall back, and a
  // key absent from its section gives the integer default 0.
  EXPECT_EQ("dflt", Read("Guest", "Door"));
  EXPECT_EQ("dflt", Read("Missing", "Check"));
  EXPECT_EQ(0u, win::GetPrivateProfileInt("Other", "Check", 0, file_));
}

TEST_F(ProfileFileTest, FindsSectionsAndKeysWhateverTheirCase) {
  // The text mixes a UTF-8 BOM, CRLF endings, a comment, blanks around key and value, quotes, a
  // line without '=', a value holding '=', a section name padded with blanks, and a second section
  // of the same name.
  WriteFile(file_,
            "\xEF\xBB\xBF[guest]\r\n"
            "; Door=commented out\r\n"
            "  DOOR  =  spaced value  \r\n"
            "Key2=\"  quoted  \"\r\n"
            "Key='single'\r\n"
            "Mixed=\"half'\r\n"
            "Empty=\r\n"
            "Bare\r\n"
            "Equals=a=b\r\n"
            "[ Spaced Section ]\r\n"
            "x=1\r\n"
            "[GUEST]\r\n"
            "Late=second section of the same name\r\n"
            "Door=never reached");
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"Guest", "door", "spaced value"},
      {"GUEST", "Key2", "  quoted  "},
      {"guest", "key", "single"},
      {"Guest", "Mixed", "\"half'"},
      {"Guest", "Empty", ""},
      {"Guest", "Bare", ""},
      {"Guest", "Equals", "a=b"},
      {"spaced section", "X", "1"},
      {"Guest", "Late", "second section of the same name"},
      {"Guest", "; Door", "dflt"},
  };
  // Blanks around keys and values are trimmed. Matching quotes of either kind are stripped and
  // keep their inner blanks, while mismatched quotes stay. A key without '=' reads as empty, and
  // only the first '=' splits. Section names are trimmed. The repeated section is searched too,
  // yet the first Door wins. A comment line never matches as a key.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Read(c.section, c.key)) << c.section << " / " << c.key;
  }
}

TEST_F(ProfileFileTest, LongValuesAreCutToTheBuffer) {
  const std::string long_value(2000, 'A');
  WriteFile(file_, "[Guest]\nDoor=" + long_value + "\n");
  // The 2000-character value keeps 1023 units, leaving room for the terminator; size 5 keeps 4,
  // and sizes 1 and 0 give nothing.
  EXPECT_EQ(std::string(1023, 'A'), Read("Guest", "Door"));
  EXPECT_EQ("AAAA", Read("Guest", "Door", "", 5));
  EXPECT_EQ("", Read("Guest", "Door", "", 1));
  EXPECT_EQ("", Read("Guest", "Door", "", 0));
  EXPECT_EQ("dfl", Read("Guest", "Missing", "dflt", 4));  // the default is cut alike

  // Units, not bytes: a CJK character is one unit, one beyond the BMP is two
  // and is left out whole rather than split.
  WriteFile(file_, "[Guest]\nDoor=\xE6\xB8\xB8\xE6\x88\x8F\xF0\x9F\x98\x80z\n");
  EXPECT_EQ("\xE6\xB8\xB8\xE6\x88\x8F\xF0\x9F\x98\x80z", Read("Guest", "Door"));
  // With size 5 there is room for 4 units, and 1+1+2 fits. With size 4 only 3 fit, so the two-unit
  // character is dropped whole rather than split.
  EXPECT_EQ("\xE6\xB8\xB8\xE6\x88\x8F\xF0\x9F\x98\x80", Read("Guest", "Door", "", 5));
  EXPECT_EQ("\xE6\xB8\xB8\xE6\x88\x8F", Read("Guest", "Door", "", 4));
}

TEST_F(ProfileFileTest, NumbersAreTheLeadingDecimalDigits) {
  const struct {
    const char* value;
    win::UINT expected;
  } cases[] = {
      {"1", 1},
      {"5", 5},
      {"0", 0},
      {"abc", 0},
      {"12ab", 12},
      {"-5", 0},
      {"+5", 0},
      {"  42  ", 42},
      {"\"3\"", 3},
      {"0x10", 0},
      {"4294967295", std::numeric_limits<win::UINT>::max()},
      {"99999999999", std::numeric_limits<win::UINT>::max()},
      {"", 9},  // nothing to read: the default
  };
  // Only leading decimal digits count, after blanks and quotes are removed. Signs and a hex prefix
  // give 0, values beyond the UINT range stop at its maximum, and an empty value takes the default
  // 9.
  for (const auto& c : cases) {
    WriteFile(file_, std::string("[Guest]\nCheck=") + c.value + "\n");
    EXPECT_EQ(c.expected, win::GetPrivateProfileInt("Guest", "Check", 9, file_)) << c.value;
  }
}

TEST_F(ProfileFileTest, WritingKeepsEveryOtherLine) {
  const std::string text =
      "\xEF\xBB\xBF; written by hand\r\n"
      "[Other]\r\n"
      "Door=not this one\r\n"
      "\r\n"
      "[guest]\r\n"
      "  door = old\r\n"
      "Key=k\r\n"
      "\r\n"
      "[Last]\r\n"
      "z=1";
  WriteFile(file_, text);

  // Section and key match whatever their case, so the existing door line is rewritten in place
  // with the file's own spelling and no blanks. A new key goes after the section's last key,
  // before its blank line. A new section is appended at the end, in the file's CRLF style, and the
  // last line gains its missing ending first.
  EXPECT_TRUE(win::WritePrivateProfileString("GUEST", "DOOR", "new", file_));
  EXPECT_TRUE(win::WritePrivateProfileString("Guest", "Check", "1", file_));
  EXPECT_TRUE(win::WritePrivateProfileString("Fresh", "Key2", "", file_));
  EXPECT_EQ(
      "\xEF\xBB\xBF; written by hand\r\n"
      "[Other]\r\n"
      "Door=not this one\r\n"
      "\r\n"
      "[guest]\r\n"
      "door=new\r\n"
      "Key=k\r\n"
      "Check=1\r\n"
      "\r\n"
      "[Last]\r\n"
      "z=1\r\n"
      "[Fresh]\r\n"
      "Key2=\r\n",
      ReadFile(file_));
  EXPECT_EQ("new", Read("Guest", "Door"));
  EXPECT_EQ("not this one", Read("Other", "Door"));
  EXPECT_EQ("", Read("Fresh", "Key2"));
}

// A CR-LF file cut before its last LF: the CR is the line's end, not part
// of the value, before a write and after it.
TEST_F(ProfileFileTest, AFinalLineEndingInABareCarriageReturn) {
  // The final lone CR is the line's end when reading, and a write completes it to CRLF before
  // appending the new key.
  WriteFile(file_, "[Section]\r\nOther=v\r");
  EXPECT_EQ("v", Read("Section", "Other"));
  EXPECT_TRUE(win::WritePrivateProfileString("Section", "Key", "k", file_));
  EXPECT_EQ("[Section]\r\nOther=v\r\nKey=k\r\n", ReadFile(file_));
  EXPECT_EQ("v", Read("Section", "Other"));
  EXPECT_EQ("k", Read("Section", "Key"));

  // A file with no section at all gets the new section after its last line, completed the same
  // way.
  WriteFile(file_, "; only line\r");
  EXPECT_TRUE(win::WritePrivateProfileString("Section", "Key", "k", file_));
  EXPECT_EQ("; only line\r\n[Section]\r\nKey=k\r\n", ReadFile(file_));
  EXPECT_EQ("k", Read("Section", "Key"));

  // When the changed line is the last one, its bare CR ending is kept as it was, just as the
  // earlier LF ending is.
  WriteFile(file_, "[Section]\nKey=old\r");
  EXPECT_TRUE(win::WritePrivateProfileString("Section", "Key", "new", file_));
  EXPECT_EQ("[Section]\nKey=new\r", ReadFile(file_));
  EXPECT_EQ("new", Read("Section", "Key"));
}

TEST_F(ProfileFileTest, TheFirstWriteMakesTheFile) {
  EXPECT_TRUE(win::WritePrivateProfileString("Guest", "Check", "1", file_));
  // A file the writer makes itself uses LF endings.
  EXPECT_EQ("[Guest]\nCheck=1\n", ReadFile(file_));
  EXPECT_EQ(1u, win::GetPrivateProfileInt("Guest", "Check", 0, file_));
  EXPECT_TRUE(win::WritePrivateProfileString("Guest", "Check", "0", file_));
  EXPECT_EQ("[Guest]\nCheck=0\n", ReadFile(file_));
  struct stat st;
  ASSERT_EQ(0, stat(file_.c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(ProfileFileTest, WritesThatCannotBeDoneChangeNothing) {
  const std::string text = "[Guest]\nDoor=keep\n";
  WriteFile(file_, text);
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } refused[] = {
      {"", "Door", "x"},        {"  ", "Door", "x"},
      {"Guest", "", "x"},       {"Gu]est", "Door", "x"},
      {"Guest", "Do=or", "x"},  {"Guest", "[Door", "x"},
      {"Guest", ";Door", "x"},  {"Gu\nest", "Door", "x"},
      {"Guest", "Do\ror", "x"}, {"Guest", "Door", "line\nbreak"},
  };
  // The last error is cleared first, so ERROR_INVALID_PARAMETER must come from this call. Refused
  // are an empty or blank section, an empty key, ']' in a section, '=' in a key, a key starting
  // with '[' or ';', and CR or LF in any part.
  for (const auto& c : refused) {
    win::SetLastError(win::ERROR_SUCCESS);
    EXPECT_FALSE(win::WritePrivateProfileString(c.section, c.key, c.value, file_))
        << c.section << " / " << c.key;
    EXPECT_EQ(win::ERROR_INVALID_PARAMETER, win::GetLastError());
  }
  EXPECT_EQ(text, ReadFile(file_));
  // An empty file path is refused with the same error.
  EXPECT_FALSE(win::WritePrivateProfileString("Guest", "Door", "x", ""));
  EXPECT_EQ(win::ERROR_INVALID_PARAMETER, win::GetLastError());

  // No folder to hold the file: Windows does not make one either.
  EXPECT_FALSE(
      win::WritePrivateProfileString("Guest", "Door", "x", dir_.Child("none/LocalInfo.ini")));
  EXPECT_NE(win::ERROR_SUCCESS, win::GetLastError());
  // The failed write aimed at a missing folder leaves this file's value as it was.
  EXPECT_EQ("keep", Read("Guest", "Door"));

  // Something at the path that is not a file is neither read nor replaced.
  const std::string folder = dir_.Child("folder.ini");
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  EXPECT_FALSE(win::WritePrivateProfileString("Guest", "Door", "x", folder));
  struct stat st;
  ASSERT_EQ(0, stat(folder.c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Several keys go in one rewrite: all of them, or (one of them refused)
// none, so that the file never holds some values of one save beside some of
// another.
TEST_F(ProfileFileTest, SeveralKeysAreWrittenTogetherOrNotAtAll) {
  const std::string old_text = "; kept\r\n[Guest]\r\nDoor=old door\r\nCheck=0\r\n";
  WriteFile(file_, old_text);
  // One value with a line break refuses the whole batch, and an empty batch is refused too; either
  // way the file keeps its old text byte for byte.
  EXPECT_FALSE(win::WritePrivateProfileStrings(
      "Guest", {{"Door", "new door"}, {"Key2", "line\nbreak"}, {"Check", "1"}}, file_));
  EXPECT_EQ(win::ERROR_INVALID_PARAMETER, win::GetLastError());
  EXPECT_FALSE(win::WritePrivateProfileStrings("Guest", {}, file_));
  EXPECT_EQ(old_text, ReadFile(file_));

  struct stat before;
  ASSERT_EQ(0, stat(file_.c_str(), &before));
  EXPECT_TRUE(win::WritePrivateProfileStrings(
      "Guest", {{"Door", "new door"}, {"Key2", "new key"}, {"Check", "1"}}, file_));
  // Existing keys change in place, in the file's CRLF style, and the new Key2 follows the
  // section's last key.
  EXPECT_EQ("; kept\r\n[Guest]\r\nDoor=new door\r\nCheck=1\r\nKey2=new key\r\n", ReadFile(file_));
  struct stat after;
  ASSERT_EQ(0, stat(file_.c_str(), &after));
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file, not the old one changed in place";
}

// The files hold the user's own values: nobody else may read them, an older
// file included once it is written again.
TEST_F(ProfileFileTest, FilesAreTheUsersAlone) {
  WriteFile(file_, "[Guest]\nDoor=old\n");
  // The old file is made readable by others first, so the 0600 check below shows that a rewrite
  // resets the mode, not only that new files start private.
  ASSERT_EQ(0, chmod(file_.c_str(), 0644));
  EXPECT_TRUE(win::WritePrivateProfileString("Guest", "Door", "new", file_));
  const std::string fresh = dir_.Child("fresh.ini");
  EXPECT_TRUE(win::WritePrivateProfileString("Guest", "Check", "1", fresh));
  for (const std::string& path : {file_, fresh}) {
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777) << path;
  }
}

TEST_F(ProfileFileTest, WritersOnSeveralThreadsLoseNoKey) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Threads 0 and 2 write Section0 and threads 1 and 3 write Section1, so two threads race on
    // each section, with reads mixed in. Every thread's 25 distinct keys must survive.
    threads.emplace_back([this, t] {
      for (int i = 0; i < kKeys; ++i) {
        const std::string name = "k" + std::to_string(t) + "_" + std::to_string(i);
        win::WritePrivateProfileString("Section" + std::to_string(t % 2), name, std::to_string(i),
                                       file_);
        win::GetPrivateProfileInt("Section0", "k0_0", 0, file_);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string name = "k" + std::to_string(t) + "_" + std::to_string(i);
      // A key that was lost reads as 999, the default.
      EXPECT_EQ(static_cast<win::UINT>(i),
                win::GetPrivateProfileInt("Section" + std::to_string(t % 2), name, 999, file_))
          << name;
    }
  }
}

}  // namespace
