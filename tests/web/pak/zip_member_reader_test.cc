#include "web/pak/zip_member_reader.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fifo_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/web/pak/zip_test_files.h"
#include "web/pak/resource_pak_format.h"
#include "web/pak/resource_pak_writer.h"

namespace {

using testing_support::TempDir;
using zip_test_files::Entry;

constexpr uint64_t kNoLimit = kMaxResourcePakMemberSize;
const char kOtherPassword[] = "{00000000-0000-0000-0000-000000000000}";

// Text with enough repetition to deflate well, and enough variety that a
// damaged byte cannot go unnoticed by the decompressor alone.
std::string PageText(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i) {
    text += "<div class=\"row r" + std::to_string(i % 97) + "\">item " + std::to_string(i * 7919) +
            "</div>\n";
  }
  text.resize(size);
  return text;
}

std::string BinaryBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 7));
  return bytes;
}

std::string Packed(const std::string& path, const std::vector<PakMember>& members) {
  std::string error;
  EXPECT_TRUE(WriteResourcePak(path, members, kResourcePakPassword, &error)) << error;
  return path;
}

class ZipMemberReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_ = Packed(dir_.Child("bundle.pak"), {{"index.html", index_},
                                                {"js/app.js", script_},
                                                {"empty.css", ""},
                                                {"img/logo.png", logo_}});
    other_password_ = dir_.Child("other.pak");
    std::string error;
    ASSERT_TRUE(
        WriteResourcePak(other_password_, {{"index.html", index_}}, kOtherPassword, &error));
    libzip_ = dir_.Child("libzip.pak");
    zip_test_files::WriteWithLibzip(libzip_,
                                    {{"stored.html", index_, ZIP_CM_STORE, kResourcePakPassword},
                                     {"deflated.js", script_, ZIP_CM_DEFLATE, kResourcePakPassword},
                                     {"plain.css", logo_, ZIP_CM_STORE, nullptr},
                                     {"plain.js", script_, ZIP_CM_DEFLATE, nullptr}});
  }

  std::optional<std::string> Read(const std::string& archive, const std::string& name) {
    return ReadZipMember(archive, name, kResourcePakPassword, kNoLimit);
  }

  TempDir dir_;
  const std::string index_ = PageText(3000);
  const std::string script_ = PageText(40000);
  const std::string logo_ = BinaryBytes(5000);
  std::string bundle_, other_password_, libzip_;
};

TEST_F(ZipMemberReaderTest, ServesIntactMembersByNameIgnoringAsciiCase) {
  const struct {
    std::string archive;
    std::string name;
    const std::string* expected;  // null: nothing comes back
  } cases[] = {
      {bundle_, "index.html", &index_},
      {bundle_, "INDEX.HTML", &index_},
      {bundle_, "Img/Logo.PNG", &logo_},
      {bundle_, "js/app.js", &script_},
      // Written by libzip itself: stored and deflated, both encrypted.
      {libzip_, "stored.html", &index_},
      {libzip_, "deflated.js", &script_},
      // Members without encryption are served as they are.
      {libzip_, "plain.css", &logo_},
      {libzip_, "PLAIN.JS", &script_},
      {bundle_, "missing.html", nullptr},
      {bundle_, "index.htm", nullptr},
      {bundle_, "index.html ", nullptr},
      {bundle_, "app.js", nullptr},
      {bundle_, "/index.html", nullptr},
      {bundle_, std::string("index.html\0.png", 15), nullptr},
      {bundle_, "", nullptr},
      {bundle_, "empty.css", nullptr},
      {other_password_, "index.html", nullptr},
      {dir_.Child("missing.pak"), "index.html", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive + " : " + c.name);
    const std::optional<std::string> got = Read(c.archive, c.name);
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_TRUE(*got == *c.expected) << "bytes differ, size " << got->size();
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

TEST_F(ZipMemberReaderTest, WrongPasswordNeverYieldsData) {
  for (const char* name : {"index.html", "js/app.js", "img/logo.png"}) {
    EXPECT_FALSE(ReadZipMember(bundle_, name, kOtherPassword, kNoLimit)) << name;
    EXPECT_FALSE(ReadZipMember(bundle_, name, "", kNoLimit)) << name;
  }
  for (const char* name : {"stored.html", "deflated.js"}) {
    EXPECT_FALSE(ReadZipMember(libzip_, name, kOtherPassword, kNoLimit)) << name;
  }
}

// The password check byte lets about one wrong password in 128 through;
// what it lets through must still never come back as data.
TEST_F(ZipMemberReaderTest, WrongPasswordsPastTheCheckByteYieldNothing) {
  for (int i = 0; i < 1024; ++i) {
    const std::string password = "wrong-" + std::to_string(i);
    for (const char* name : {"stored.html", "deflated.js"}) {
      EXPECT_FALSE(ReadZipMember(libzip_, name, password, kNoLimit)) << name << " " << password;
    }
    EXPECT_FALSE(ReadZipMember(bundle_, "index.html", password, kNoLimit)) << password;
  }
}

TEST_F(ZipMemberReaderTest, FileThatIsNoArchiveGivesNothing) {
  const std::string path = dir_.Child("not-a-zip.pak");
  testing_support::WriteFile(path, PageText(500));
  EXPECT_FALSE(Read(path, "index.html"));
  testing_support::WriteFile(path, "");
  EXPECT_FALSE(Read(path, "index.html"));
}

// The bundle is read for every page: what is no plain file there (a FIFO
// without a writer, a folder) gives nothing, at once.
TEST_F(ZipMemberReaderTest, ABundleThatIsNoFileGivesNothingWithoutWaiting) {
  const std::string fifo = dir_.Child("fifo.pak");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_FALSE(
      testing_support::CallWithoutWaitingOn(fifo, [&] { return Read(fifo, "index.html"); }));
  EXPECT_FALSE(Read(dir_.path(), "index.html"));
}

TEST_F(ZipMemberReaderTest, SizeLimitIsInclusive) {
  EXPECT_FALSE(ReadZipMember(bundle_, "index.html", kResourcePakPassword, index_.size() - 1));
  const std::optional<std::string> got =
      ReadZipMember(bundle_, "index.html", kResourcePakPassword, index_.size());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(index_, *got);
}

// The first member of the same name in the directory wins, as a
// case-insensitive search from the start finds it.
TEST_F(ZipMemberReaderTest, FirstOfCaseVariantsWins) {
  const std::string path = dir_.Child("variants.pak");
  zip_test_files::WriteWithLibzip(path,
                                  {{"Page.html", "first", ZIP_CM_STORE, kResourcePakPassword},
                                   {"page.html", "second", ZIP_CM_STORE, kResourcePakPassword}});
  EXPECT_EQ(std::optional<std::string>("first"), Read(path, "page.html"));
  EXPECT_EQ(std::optional<std::string>("first"), Read(path, "PAGE.HTML"));
}

// One damaged byte in a member's data, whatever the member's kind, means
// nothing is served from it; its neighbours are unaffected. (The last byte of
// a deflated stream is left alone: its high bits are padding after the end
// marker, which carries no data and which no reader can check.)
TEST_F(ZipMemberReaderTest, FlippedDataByteGivesNothing) {
  const struct {
    const std::string* archive;
    const char* name;
    bool stored;
    const char* neighbour;
  } cases[] = {
      {&bundle_, "index.html", false, "js/app.js"},    {&bundle_, "js/app.js", false, "index.html"},
      {&bundle_, "img/logo.png", false, "index.html"}, {&libzip_, "stored.html", true, "plain.css"},
      {&libzip_, "deflated.js", false, "stored.html"}, {&libzip_, "plain.css", true, "stored.html"},
      {&libzip_, "plain.js", false, "stored.html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = testing_support::ReadFile(*c.archive);
    const auto layout = zip_test_files::FindMember(bytes, c.name);
    ASSERT_TRUE(layout.has_value());
    // The first byte (of the encryption header, where there is one), the
    // eleventh, the middle one and, when stored, the last.
    std::vector<size_t> offsets = {0, 10, layout->compressed_size / 2};
    if (c.stored) offsets.push_back(layout->compressed_size - 1);
    for (size_t offset : offsets) {
      for (const char mask : {'\x01', '\x80'}) {
        std::string damaged = bytes;
        damaged[layout->data + offset] ^= mask;
        const std::string path = dir_.Child("damaged.pak");
        testing_support::WriteFile(path, damaged);
        EXPECT_FALSE(Read(path, c.name)) << "offset " << offset << " mask " << int(mask);
        EXPECT_TRUE(Read(path, c.neighbour).has_value()) << "offset " << offset;
      }
    }
  }
}

// A member whose declared sizes disagree with its data: the reader must
// not trust the headers, neither for allocating nor for what it serves.
TEST_F(ZipMemberReaderTest, DeclaredSizesMustMatchTheData) {
  enum Field { kSize, kCompressedSize };
  const struct {
    const std::string* archive;
    const char* name;
    Field field;
    int64_t change;  // added to the real value; 0 stands for an absurd value
  } cases[] = {
      {&bundle_, "index.html", kSize, 0},
      {&bundle_, "index.html", kSize, 1},
      {&bundle_, "index.html", kSize, -1},
      {&bundle_, "index.html", kCompressedSize, 0},
      {&bundle_, "index.html", kCompressedSize, 1},
      {&bundle_, "index.html", kCompressedSize, -1},
      {&libzip_, "stored.html", kSize, 0},
      {&libzip_, "stored.html", kSize, 1},
      {&libzip_, "stored.html", kSize, -1},
      {&libzip_, "stored.html", kCompressedSize, 1},
      {&libzip_, "stored.html", kCompressedSize, -1},
      {&libzip_, "plain.css", kSize, 0},
      {&libzip_, "plain.css", kSize, 1},
      {&libzip_, "plain.css", kSize, -1},
      {&libzip_, "plain.css", kCompressedSize, 1},
      {&libzip_, "plain.css", kCompressedSize, -1},
      {&libzip_, "deflated.js", kSize, 1},
      {&libzip_, "deflated.js", kSize, -1},
      {&libzip_, "plain.js", kCompressedSize, 1},
      {&libzip_, "plain.js", kCompressedSize, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.field == kSize ? " size " : " compressed size ") +
                 std::to_string(c.change));
    std::string bytes = testing_support::ReadFile(*c.archive);
    const auto layout = zip_test_files::FindMember(bytes, c.name);
    ASSERT_TRUE(layout.has_value());
    const size_t at = layout->central_header + (c.field == kSize ? 24 : 20);
    const uint32_t value =
        c.change == 0 ? 0xffffff00u
                      : static_cast<uint32_t>(zip_test_files::GetU32(bytes, at) + c.change);
    if (c.field == kSize) {
      zip_test_files::SetDeclaredSize(bytes, *layout, value);
    } else {
      zip_test_files::SetCompressedSize(bytes, *layout, value);
    }
    const std::string path = dir_.Child("resized.pak");
    testing_support::WriteFile(path, bytes);
    EXPECT_FALSE(Read(path, c.name));
  }
}

// The bundle holds stored and deflated members only; other methods are
// refused even where libzip could decode them.
TEST_F(ZipMemberReaderTest, OtherCompressionMethodsGiveNothing) {
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "no bzip2 in libzip";
  const std::string path = dir_.Child("bzip2.pak");
  zip_test_files::WriteWithLibzip(path,
                                  {{"index.html", index_, ZIP_CM_BZIP2, nullptr},
                                   {"page.html", index_, ZIP_CM_BZIP2, kResourcePakPassword}});
  EXPECT_FALSE(Read(path, "index.html"));
  EXPECT_FALSE(Read(path, "page.html"));
}

// An empty member whose header claims content: reading yields no bytes at
// all, which must not pass for a member of that many zero bytes.
TEST_F(ZipMemberReaderTest, ClaimedContentWithoutDataGivesNothing) {
  for (const bool encrypted : {false, true}) {
    SCOPED_TRACE(encrypted);
    const std::string path = dir_.Child("hollow.pak");
    zip_test_files::WriteWithLibzip(
        path, {{"hollow.html", "", ZIP_CM_STORE, encrypted ? kResourcePakPassword : nullptr}});
    std::string bytes = testing_support::ReadFile(path);
    const auto layout = zip_test_files::FindMember(bytes, "hollow.html");
    ASSERT_TRUE(layout.has_value());
    zip_test_files::SetDeclaredSize(bytes, *layout, 100);
    testing_support::WriteFile(path, bytes);
    EXPECT_FALSE(Read(path, "hollow.html"));
  }
  const std::string packed = Packed(dir_.Child("hollow-packed.pak"), {{"hollow.html", ""}});
  std::string bytes = testing_support::ReadFile(packed);
  const auto layout = zip_test_files::FindMember(bytes, "hollow.html");
  ASSERT_TRUE(layout.has_value());
  zip_test_files::SetDeclaredSize(bytes, *layout, 100);
  testing_support::WriteFile(packed, bytes);
  EXPECT_FALSE(Read(packed, "hollow.html"));
}

}  // namespace
