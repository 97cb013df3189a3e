/*
 * Tests WriteResourcePak through libzip and ReadZipMember. Members must come back in order,
 * deflated and under traditional PKWARE encryption. The same members must give byte-identical
 * files, and an empty list must give a valid empty archive. Refused member sets must leave an
 * existing file untouched, and an unwritable path must report an error. SampleMembers mixes UTF-8
 * names, compressible text, patterned bytes from Bytes and an empty member.
 */
#include "web/resource_pak_writer.h"

#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "web/resource_pak_format.h"
#include "web/zip_member_reader.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The output depends only on size and seed. For example, i = 40 with seed 7 gives 280 ^ 1 = 281,
  // stored as the char 25.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * seed) ^ (i >> 5));
  return bytes;
}

const std::vector<PakMember>& SampleMembers() {
  // The vector is static, so every test sees the same members. Index 1 is the 70000-byte script
  // that later checks rely on.
  static const std::vector<PakMember> members = {
      {"index.html", std::string(2000, 'x') + "<p>\xe4\xb8\xad\xe6\x96\x87</p>"},
      {"js/app.js", Bytes(70000, 7)},
      {"img/\xe5\x9b\xbe.png", Bytes(3000, 131)},
      {"empty.css", ""},
  };
  return members;
}

bool Write(const std::string& path, const std::vector<PakMember>& members, std::string* error) {
  // Every write in these tests uses kResourcePakPassword.
  return WriteResourcePak(path, members, kResourcePakPassword, error);
}

struct ArchiveCloser {
  // zip_discard closes the archive without writing anything back, so reading it in a test cannot
  // change the file.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

TEST(ResourcePakWriterTest, MembersReadBackInOrderDeflatedAndEncrypted) {
  TempDir dir;
  const std::string path = dir.Child("out.pak");
  std::string error;
  ASSERT_TRUE(Write(path, SampleMembers(), &error)) << error;

  int open_error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &open_error));
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(static_cast<zip_int64_t>(SampleMembers().size()),
            zip_get_num_entries(archive.get(), 0));
  for (size_t i = 0; i < SampleMembers().size(); ++i) {
    const PakMember& member = SampleMembers()[i];
    SCOPED_TRACE(member.name);
    zip_stat_t stat;
    ASSERT_EQ(0, zip_stat_index(archive.get(), i, 0, &stat));
    EXPECT_EQ(member.name, stat.name);
    EXPECT_EQ(ZIP_CM_DEFLATE, stat.comp_method);
    EXPECT_EQ(ZIP_EM_TRAD_PKWARE, stat.encryption_method);
    EXPECT_EQ(member.data.size(), stat.size);
    // Nothing can be read without the password.
    EXPECT_EQ(nullptr, zip_fopen_index(archive.get(), i, 0));
    if (member.data.empty()) continue;  // the reader serves no empty member
    const auto read =
        ReadZipMember(path, member.name, kResourcePakPassword, kMaxResourcePakMemberSize);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(member.data == *read);
  }
  // The deflated script is smaller than it was, encryption header included.
  zip_stat_t script;
  // Index 1 is js/app.js.
  ASSERT_EQ(0, zip_stat_index(archive.get(), 1, 0, &script));
  EXPECT_LT(script.comp_size, script.size);
}

TEST(ResourcePakWriterTest, SameMembersGiveTheSameFile) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(Write(dir.Child("a.pak"), SampleMembers(), &error)) << error;
  ASSERT_TRUE(Write(dir.Child("b.pak"), SampleMembers(), &error)) << error;
  const std::string first = ReadFile(dir.Child("a.pak"));
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(first == ReadFile(dir.Child("b.pak")));

  // Not a constant either: one changed byte changes the file.
  std::vector<PakMember> changed = SampleMembers();
  // Flips the low bit of byte 100 of the script.
  changed[1].data[100] ^= 1;
  ASSERT_TRUE(Write(dir.Child("c.pak"), changed, &error)) << error;
  EXPECT_FALSE(first == ReadFile(dir.Child("c.pak")));
}

TEST(ResourcePakWriterTest, NoMembersGiveAValidEmptyArchive) {
  TempDir dir;
  const std::string path = dir.Child("empty.pak");
  std::string error;
  ASSERT_TRUE(Write(path, {}, &error)) << error;
  int open_error = 0;
  std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(path.c_str(), ZIP_RDONLY, &open_error));
  ASSERT_NE(archive, nullptr) << open_error;
  EXPECT_EQ(0, zip_get_num_entries(archive.get(), 0));
  // With no members, the reader finds nothing and returns an empty optional.
  EXPECT_FALSE(ReadZipMember(path, "index.html", kResourcePakPassword, kMaxResourcePakMemberSize));
}

// Refused sets of members leave an existing bundle exactly as it was.
TEST(ResourcePakWriterTest, RefusedMembersWriteNothing) {
  const struct {
    std::vector<PakMember> members;
    const char* mentions;
  } cases[] = {
      {{{"a.html", "1"}, {"A.html", "2"}}, "A.html"},
      {{{"img/Logo.png", "1"}, {"IMG/logo.png", "2"}}, "IMG/logo.png"},
      {{{"a.html", "1"}, {"a.html", "2"}}, "a.html"},
      {{{"", "1"}}, "empty name"},
      {{{"\xff\xfe.html", "1"}}, "UTF-8"},
      {{{std::string("a.html\0.png", 11), "1"}}, "zero byte"},
      {{{std::string(70000, 'n') + ".js", "1"}}, "too long"},
      {{{"big.js", std::string(kMaxResourcePakMemberSize + 1, 'b')}}, "big.js"},
  };
  TempDir dir;
  const std::string path = dir.Child("resources.pak");
  std::string error;
  // Seeds the output with a valid bundle, whose bytes every case must leave as they are.
  ASSERT_TRUE(Write(path, {{"index.html", "old"}}, &error));
  const std::string before = ReadFile(path);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentions);
    // Clearing the error means the find below sees only this case's message.
    error.clear();
    EXPECT_FALSE(Write(path, c.members, &error));
    EXPECT_NE(std::string::npos, error.find(c.mentions)) << error;
    EXPECT_TRUE(before == ReadFile(path));
  }
}

TEST(ResourcePakWriterTest, ReplacesAnyFileAtTheOutput) {
  TempDir dir;
  const std::string path = dir.Child("resources.pak");
  // The output starts as a file that is not an archive.
  testing_support::WriteFile(path, "not a zip archive at all");
  std::string error;
  ASSERT_TRUE(Write(path, {{"index.html", "new"}}, &error)) << error;
  EXPECT_EQ(std::optional<std::string>("new"),
            ReadZipMember(path, "index.html", kResourcePakPassword, kMaxResourcePakMemberSize));
}

TEST(ResourcePakWriterTest, UnwritableOutputIsAnError) {
  TempDir dir;
  std::string error;
  // A missing parent folder fails for a member list and for an empty one, and both set an error.
  EXPECT_FALSE(Write(dir.Child("no-such-folder/resources.pak"), {{"index.html", "x"}}, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(Write(dir.Child("no-such-folder/resources.pak"), {}, &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
