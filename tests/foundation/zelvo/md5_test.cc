#include "foundation/zelvo/md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

std::string Md5Of(const std::string& bytes) {
  return zelvo::GetBufferMd5(bytes.data(), bytes.size());
}

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) ^ (i >> 9));
  return bytes;
}

TEST(Md5Test, StandardVectorsInLowerCase) {
  const struct {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.digest, Md5Of(c.input)) << c.input;
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", zelvo::GetBufferMd5(nullptr, 0));
}

// Sizes around the block and across several blocks, including an exact
// multiple of the block size and one byte past it.
TEST(Md5Test, FileDigestEqualsBufferDigest) {
  TempDir dir;
  for (size_t size : {0, 1, 4095, 4096, 4097, 8192, 65536 + 1, 3 * 65536 + 100}) {
    const std::string path = dir.Child("file-" + std::to_string(size));
    const std::string bytes = Pattern(size);
    testing_support::WriteFile(path, bytes);
    EXPECT_EQ(Md5Of(bytes), zelvo::GetFileMd5(path)) << size;
  }
}

TEST(Md5Test, FileNamedInUtf8) {
  TempDir dir;
  const std::string path = dir.Child("\xe5\x9b\x9e\xe6\x94\xbe \xd1\x84.bin");
  testing_support::WriteFile(path, "abc");
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", zelvo::GetFileMd5(path));
}

TEST(Md5Test, AnythingButAReadableRegularFileGivesEmpty) {
  TempDir dir;
  const std::string fifo = dir.Child("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The FIFO has no writer: a blocking open would hang here.
  EXPECT_EQ("", zelvo::GetFileMd5(fifo));
  EXPECT_EQ("", zelvo::GetFileMd5(dir.path()));
  EXPECT_EQ("", zelvo::GetFileMd5(dir.Child("missing")));
  EXPECT_EQ("", zelvo::GetFileMd5(""));
  EXPECT_EQ("", zelvo::GetFileMd5("/dev/null"));
}

TEST(Md5Test, FileOpenForWritingElsewhereStillHashes) {
  TempDir dir;
  const std::string path = dir.Child("busy");
  testing_support::WriteFile(path, "abc");
  const int writer = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", zelvo::GetFileMd5(path));
  close(writer);
}

// A kernel attribute file claims a size of a page but yields only a few
// bytes: the block comes back short before the recorded end, which must give
// no digest rather than the digest of what was read.
TEST(Md5Test, ShortReadBeforeTheEndGivesEmpty) {
  const char kPath[] = "/sys/devices/system/cpu/online";
  struct stat info;
  if (stat(kPath, &info) != 0 || info.st_size <= 64) GTEST_SKIP() << "no attribute file";
  EXPECT_EQ("", zelvo::GetFileMd5(kPath));
}

}  // namespace
