/*
 * Tests SubstrBeforeLast in its narrow and UTF-16 forms, and the program-folder lookups
 * GetModuleDirectory and GetModuleDirectoryA. The fixture overrides the folder through
 * base::SetExecutableDirectoryForTesting and restores it afterwards. The folder results are
 * checked against /proc/self/exe, for one trailing separator and canonical form, and for no
 * truncation.
 */
#include "foundation/module_directory.h"

#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/text_encoding.h"
#include "platform/base/path_service.h"

namespace {

TEST(SubstrBeforeLastTest, BothStringForms) {
  const struct {
    std::string text;
    unsigned flags;
    std::string expected;
  } cases[] = {
      {"a/b/c", kKeepSeparator, "a/b/"},
      {"a/b/c", 0, "a/b"},
      {"a/b/c", kWholeWhenAbsent, "a/b"},
      {"a/b/", kKeepSeparator, "a/b/"},
      {"a/b/", 0, "a/b"},
      {"/x", 0, ""},
      {"/x", kKeepSeparator, "/"},
      {"abc", 0, ""},
      {"abc", kKeepSeparator, ""},
      {"abc", kWholeWhenAbsent, "abc"},
      {"abc", kKeepSeparator | kWholeWhenAbsent, "abc"},
      {"", 0, ""},
      {"", kKeepSeparator, ""},
      {"", kWholeWhenAbsent, ""},
      {"", kKeepSeparator | kWholeWhenAbsent, ""},
  };
  for (const auto& c : cases) {
    // For example, "a/b/c" cuts at the last '/' to give "a/b", or "a/b/" with kKeepSeparator. With
    // no separator the result is empty unless kWholeWhenAbsent asks for the whole text.
    EXPECT_EQ(c.expected, SubstrBeforeLast(c.text, '/', c.flags)) << c.text << " flags " << c.flags;
    // The UTF-16 form must give the converted form of the narrow result for the same case.
    EXPECT_EQ(Utf8ToUtf16(c.expected), SubstrBeforeLast(Utf8ToUtf16(c.text), u'/', c.flags))
        << c.text << " flags " << c.flags;
  }
}

// The separator is a non-ASCII UTF-16 unit, so the cut must compare whole units, not bytes.
TEST(SubstrBeforeLastTest, WideFormCutsAtNonAsciiCharacter) {
  EXPECT_EQ(u"\u7532\u3001\u4E59\u3001",
            SubstrBeforeLast(u"\u7532\u3001\u4E59\u3001\u4E19", u'\u3001', kKeepSeparator));
}

// Points the program folder somewhere for one test and puts back the folder
// the test main chose.
class ModuleDirectoryTest : public ::testing::Test {
 protected:
  // Saves the folder in effect before the test so that TearDown can put it back after the tests
  // replace it.
  void SetUp() override { saved_ = base::GetExecutableDirectory(); }
  void TearDown() override { base::SetExecutableDirectoryForTesting(saved_); }

 private:
  std::string saved_;
};

TEST_F(ModuleDirectoryTest, IsTheRunningProgramsFolder) {
  // With an empty folder set, the lookups must give the running program's own folder, which the
  // test reads from /proc/self/exe.
  base::SetExecutableDirectoryForTesting(std::string());
  std::string exe(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", exe.data(), exe.size());
  ASSERT_GT(n, 0);
  exe.resize(static_cast<size_t>(n));
  // Keeps everything up to and including the last '/', so the expected value ends in one
  // separator.
  const std::string expected = exe.substr(0, exe.rfind('/') + 1);

  EXPECT_EQ(expected, GetModuleDirectory());
  EXPECT_EQ(expected, GetModuleDirectoryA());
}

TEST_F(ModuleDirectoryTest, EndsInExactlyOneSeparatorAndIsCanonical) {
  const struct {
    std::string folder;
    std::string expected;
  } cases[] = {
      {"/opt/tamblin", "/opt/tamblin/"},
      {"/opt/tamblin/", "/opt/tamblin/"},
      {"/opt/tamblin//", "/opt/tamblin/"},
      {"/opt//tamblin/./bin/..", "/opt/tamblin/"},
      {"/../opt", "/opt/"},
      {"/", "/"},
      {"/opt/\xE5\x9B\x9E\xE6\x94\xBE", "/opt/\xE5\x9B\x9E\xE6\x94\xBE/"},
  };
  for (const auto& c : cases) {
    // Each folder is made canonical: repeated separators collapse, "." and ".." are resolved, ".."
    // at the root stays at the root, and one '/' ends it.
    base::SetExecutableDirectoryForTesting(c.folder);
    EXPECT_EQ(c.expected, GetModuleDirectory()) << c.folder;
    EXPECT_EQ(c.expected, GetModuleDirectoryA()) << c.folder;
  }
}

// A program folder of any length is named in full, never cut short.
TEST_F(ModuleDirectoryTest, LongFolderIsNotTruncated) {
  // Ten components of '/' plus 100 letters, 1010 characters in all, because the loop stops once
  // the length reaches 1000.
  std::string folder;
  while (folder.size() < 1000) folder += "/" + std::string(100, 'p');
  base::SetExecutableDirectoryForTesting(folder);
  EXPECT_EQ(folder + "/", GetModuleDirectory());
}

// The result of GetModuleInstance is fixed as null here.
TEST(ModuleInstanceTest, SlotIsAlwaysNull) { EXPECT_EQ(nullptr, GetModuleInstance()); }

}  // namespace
