/*
 * Tests memorymapfile and ReadWholeFile on real files in a temporary folder, comparing each result
 * byte for byte with the pattern that was written. A fixture writes a file just over two multiples
 * of kGranularity and opens it for reading, so the read tests can probe ranges around those
 * multiples. The other tests build their own object and call create, append, read, set_length,
 * close and close_and_delete in the orders that matter, such as reading after close or opening a
 * second file over a first. Both open and create are checked to refuse FIFOs, folders, missing or
 * empty paths and /dev/null.
 */
#include "foundation/zelvo/memorymapfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using zelvo::memorymapfile;

// The allocation granularity the Windows client read in; ranges crossing its
// multiples are the interesting ones.
constexpr uint64_t kGranularity = 65536;

// Makes repeatable bytes that change with position and with seed, so a read from a wrong offset or
// a misplaced append shows up as a mismatch; for i = 300 and seed 1, (39300 + 1) ^ (300 >> 8) =
// 39301 ^ 1 = 39300, whose low byte 132 is stored.
std::string Pattern(size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) ^ (i >> 8));
  return bytes;
}

class MemoryMapFileReadTest : public ::testing::Test {
 protected:
  // 2 * 65536 + 5 = 131077 bytes gives two whole multiples plus a five-byte tail. If open fails,
  // the ASSERT ends SetUp, and gtest then skips the test body, so no read runs on an unopened
  // object.
  void SetUp() override {
    content_ = Pattern(2 * kGranularity + 5);
    path_ = dir_.Child("data.bin");
    WriteFile(path_, content_);
    ASSERT_TRUE(file_.open(path_));
  }

  // dir_ is declared before file_, so it is destroyed after file_: the file object is torn down
  // before the temporary folder is removed.
  TempDir dir_;
  std::string path_;
  std::string content_;
  memorymapfile file_;
};

TEST_F(MemoryMapFileReadTest, OpenRecordsSizeAndName) {
  EXPECT_TRUE(file_.valid());
  EXPECT_EQ(content_.size(), file_.size());
  EXPECT_EQ(path_, file_.filename());
}

// Each case gives the count cut to what lies between offset and the file size, and 0 once offset
// reaches the size; with size 131077, offset size - 3 and count 10 give 3, and count size + 1000
// gives size.
TEST_F(MemoryMapFileReadTest, Ranges) {
  const uint64_t size = content_.size();
  const struct {
    uint64_t offset;
    uint32_t count;
    uint32_t expected;
  } cases[] = {
      {0, 0, 0},                   // nothing asked
      {size, 1, 0},                // at the end
      {size + 100, 10, 0},         // past the end
      {uint64_t{1} << 40, 10, 0},  // far past the end
      {size - 3, 10, 3},           // only the remainder
      {0, 16, 16},                 // the start
      {kGranularity - 2, 4, 4},    // across one multiple
      {kGranularity - 1, uint32_t(kGranularity + 2), uint32_t(kGranularity + 2)},  // across two
      {0, uint32_t(size), uint32_t(size)},                                         // everything
      {0, uint32_t(size) + 1000, uint32_t(size)},  // more than everything
  };
  for (const auto& c : cases) {
    // The buffer is filled with a marker byte rather than zeros, so a read that reports bytes but
    // copies none is unlikely to pass the comparison.
    std::string buffer(c.count, '\x5a');
    EXPECT_EQ(c.expected, file_.read(c.offset, &buffer[0], c.count)) << c.offset << "+" << c.count;
    // Only the first expected bytes are compared; the rest of the buffer is not checked.
    if (c.expected > 0) {
      EXPECT_EQ(content_.substr(c.offset, c.expected), buffer.substr(0, c.expected)) << c.offset;
    }
  }
  char byte = 0;
  // A null buffer gives 0 even for a valid range, and the same range with a real buffer then gives
  // 1.
  EXPECT_EQ(0u, file_.read(0, nullptr, 1));
  EXPECT_EQ(1u, file_.read(0, &byte, 1));
}

// Another process cuts the file short after it was opened: a read reaching
// into the lost part fails as a whole, one inside what is left still works.
TEST_F(MemoryMapFileReadTest, FileShortenedAfterOpening) {
  // Cutting the file to kGranularity keeps only the first multiple. A 100-byte read at
  // kGranularity - 50 reaches 50 bytes past the new end and returns 0, not 50. The 50 bytes that
  // end exactly at the new end still come back whole.
  ASSERT_EQ(0, truncate(path_.c_str(), kGranularity));
  std::string buffer(100, '\0');
  EXPECT_EQ(0u, file_.read(kGranularity - 50, &buffer[0], 100));
  EXPECT_EQ(0u, file_.read(kGranularity + 10, &buffer[0], 10));
  EXPECT_EQ(50u, file_.read(kGranularity - 50, &buffer[0], 50));
  EXPECT_EQ(content_.substr(kGranularity - 50, 50), buffer.substr(0, 50));
}

// The fixture opened the file with open, so append refuses and returns 0, and both the recorded
// size and the bytes on disk stay unchanged.
TEST_F(MemoryMapFileReadTest, ReadOnlyObjectDoesNotAppend) {
  EXPECT_EQ(0u, file_.append("more", 4));
  EXPECT_EQ(content_.size(), file_.size());
  EXPECT_EQ(content_, ReadFile(path_));
}

// A pwrite at 2^32 + 7 makes a sparse file of 2^32 + 11 bytes. If an offset were cut to 32 bits,
// the read at 7 would return 't' instead of the hole's zero, so the test would catch it.
TEST(MemoryMapFileTest, OffsetsBeyondFourGiB) {
  TempDir dir;
  const std::string path = dir.Child("sparse.bin");
  const uint64_t offset = (uint64_t{1} << 32) + 7;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const bool written = pwrite(fd, "tail", 4, static_cast<off_t>(offset)) == 4;
  ::close(fd);
  // Skipped rather than failed when the pwrite does not write all four bytes.
  if (!written) GTEST_SKIP() << "no sparse files this large here";

  memorymapfile file;
  ASSERT_TRUE(file.open(path));
  EXPECT_EQ(offset + 4, file.size());
  char buffer[8] = {};
  // Eight bytes asked four before the end give 4: the count is cut at the end of the file.
  EXPECT_EQ(4u, file.read(offset, buffer, sizeof(buffer)));
  EXPECT_EQ("tail", std::string(buffer, 4));
  // The same offset with its high half dropped is a hole of zeros.
  buffer[0] = 'x';
  EXPECT_EQ(1u, file.read(7, buffer, 1));
  EXPECT_EQ('\0', buffer[0]);
}

// An empty regular file opens as valid with size 0, and a read at offset 0 counts as a read at the
// end, so it returns 0.
TEST(MemoryMapFileTest, EmptyFileOpensWithNothingToRead) {
  TempDir dir;
  WriteFile(dir.Child("empty"), "");
  memorymapfile file;
  ASSERT_TRUE(file.open(dir.Child("empty")));
  EXPECT_TRUE(file.valid());
  EXPECT_EQ(0u, file.size());
  char byte;
  EXPECT_EQ(0u, file.read(0, &byte, 1));
}

// A fresh object that refuses an open stays invalid with size 0. Compare
// OpeningAgainSwitchesToTheNewFile, where a refused open keeps the file already open.
TEST(MemoryMapFileTest, OpenRefusesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = dir.Child("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // A FIFO without a writer would block a plain open for ever.
  for (const std::string& path :
       {dir.Child("missing"), dir.path(), fifo, std::string("/dev/null"), std::string()}) {
    memorymapfile file;
    EXPECT_FALSE(file.open(path)) << path;
    EXPECT_FALSE(file.valid()) << path;
    EXPECT_EQ(0u, file.size());
  }
}

// create truncates an existing file to zero bytes, both on disk and in the recorded size.
TEST(MemoryMapFileTest, CreateEmptiesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.Child("out.bin");
  WriteFile(path, "old content");
  memorymapfile file;
  ASSERT_TRUE(file.create(path));
  EXPECT_TRUE(file.valid());
  EXPECT_EQ(0u, file.size());
  EXPECT_EQ("", ReadFile(path));
}

// create makes every missing folder on the way to the file, here three levels deep.
TEST(MemoryMapFileTest, CreateMakesMissingFolders) {
  TempDir dir;
  const std::string path = dir.Child("a/b/c/out.bin");
  memorymapfile file;
  ASSERT_TRUE(file.create(path));
  EXPECT_EQ(4u, file.append("data", 4));
  file.close();
  EXPECT_EQ("data", ReadFile(path));
}

// A refused create leaves whatever stood at the path as it was.
TEST(MemoryMapFileTest, CreateRefusals) {
  // The refused paths are: a path under a regular file, a folder, a FIFO, a relative path and an
  // empty path.
  TempDir dir;
  WriteFile(dir.Child("file"), "keep");
  const std::string fifo = dir.Child("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  for (const std::string& path :
       {dir.Child("file/below"), dir.path(), fifo, std::string("relative.bin"), std::string()}) {
    memorymapfile file;
    EXPECT_FALSE(file.create(path)) << path;
    EXPECT_FALSE(file.valid()) << path;
  }
  // The regular file still holds its bytes and the FIFO is still a FIFO, so no refused create
  // truncated or replaced them.
  EXPECT_EQ("keep", ReadFile(dir.Child("file")));
  struct stat info;
  ASSERT_EQ(0, stat(fifo.c_str(), &info));
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// Lengths kGranularity - 3 and kGranularity + 9 make the second append start just before a
// multiple and cross it. Seeds 1 and 2 make the two parts differ. A zero count or a null pointer
// appends nothing and returns 0.
TEST(MemoryMapFileTest, AppendsLandInOrder) {
  TempDir dir;
  const std::string path = dir.Child("out.bin");
  const std::string first = Pattern(kGranularity - 3, 1);
  const std::string second = Pattern(kGranularity + 9, 2);
  memorymapfile file;
  ASSERT_TRUE(file.create(path));
  EXPECT_EQ(0u, file.append("x", 0));
  EXPECT_EQ(0u, file.append(nullptr, 4));
  EXPECT_EQ(0u, file.size());
  EXPECT_EQ(first.size(), file.append(first.data(), uint32_t(first.size())));
  EXPECT_EQ(second.size(), file.append(second.data(), uint32_t(second.size())));
  EXPECT_EQ(first.size() + second.size(), file.size());
  // Written data is in the file at once, for readers elsewhere and for this object.
  EXPECT_EQ(first + second, ReadFile(path));
  std::string back(20, '\0');
  // Reading 20 bytes from 10 before the joint shows that the object reads back its own appends
  // across both parts.
  EXPECT_EQ(20u, file.read(first.size() - 10, &back[0], 20));
  EXPECT_EQ((first + second).substr(first.size() - 10, 20), back);
  // An append of nothing after data leaves the object open and usable.
  EXPECT_EQ(0u, file.append("x", 0));
  EXPECT_TRUE(file.valid());
  EXPECT_EQ(1u, file.append("!", 1));
  EXPECT_EQ(first + second + "!", ReadFile(path));
}

// The file size limit stands in for a full disk: the failing append writes
// nothing, the file keeps exactly what it had, and later appends go on from
// the same end.
TEST(MemoryMapFileTest, AppendThatDoesNotFitLeavesTheFileAsItWas) {
  // A 4096-byte RLIMIT_FSIZE makes the 10000-byte append fail. SIGXFSZ is ignored first, because
  // its default action would end the test process when the limit is crossed.
  TempDir dir;
  const std::string path = dir.Child("out.bin");
  memorymapfile file;
  ASSERT_TRUE(file.create(path));
  ASSERT_EQ(100u, file.append(Pattern(100).data(), 100));

  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  struct rlimit limited = saved;
  limited.rlim_cur = 4096;
  void (*saved_handler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));

  const std::string big = Pattern(10000, 3);
  // Results are only captured while the limit is in place. The limit and the signal handler are
  // restored before any check runs.
  const uint32_t failed = file.append(big.data(), uint32_t(big.size()));
  const uint64_t size_after_failure = file.size();
  const std::string content_after_failure = ReadFile(path);
  // 100 + 4 = 104 bytes fits under the limit. "tail" must land right after the first 100 bytes,
  // which shows the failed append did not move the end.
  const uint32_t fitting = file.append("tail", 4);

  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, saved_handler);

  EXPECT_EQ(0u, failed);
  EXPECT_EQ(100u, size_after_failure);
  EXPECT_EQ(Pattern(100), content_after_failure);
  EXPECT_EQ(4u, fitting);
  EXPECT_EQ(Pattern(100) + "tail", ReadFile(path));
}

// close on an object that was never opened does nothing, and close can be repeated. After close,
// size and filename are kept, but read, append and set_length are all refused, and the bytes on
// disk stay as they were.
TEST(MemoryMapFileTest, CloseKeepsSizeAndNameAndCanRepeat) {
  TempDir dir;
  const std::string path = dir.Child("out.bin");
  memorymapfile file;
  file.close();
  ASSERT_TRUE(file.create(path));
  ASSERT_EQ(3u, file.append("abc", 3));
  file.close();
  file.close();
  EXPECT_FALSE(file.valid());
  EXPECT_EQ(3u, file.size());
  EXPECT_EQ(path, file.filename());
  char byte;
  EXPECT_EQ(0u, file.read(0, &byte, 1));
  EXPECT_EQ(0u, file.append("d", 1));
  EXPECT_FALSE(file.set_length(1));
  EXPECT_EQ("abc", ReadFile(path));
}

// A refused open on an open object leaves the first file open, valid and with its size. A
// successful open replaces it along with its size and name.
TEST(MemoryMapFileTest, OpeningAgainSwitchesToTheNewFile) {
  TempDir dir;
  WriteFile(dir.Child("one"), "1");
  WriteFile(dir.Child("two"), "22");
  memorymapfile file;
  ASSERT_TRUE(file.open(dir.Child("one")));
  EXPECT_FALSE(file.open(dir.Child("missing")));
  EXPECT_TRUE(file.valid());
  EXPECT_EQ(1u, file.size());
  ASSERT_TRUE(file.open(dir.Child("two")));
  EXPECT_EQ(2u, file.size());
  EXPECT_EQ(dir.Child("two"), file.filename());
}

// close_and_delete returns false when nothing is open. It returns true once, removing the file,
// and false on any later call.
TEST(MemoryMapFileTest, CloseAndDelete) {
  TempDir dir;
  const std::string path = dir.Child("gone.bin");
  memorymapfile file;
  EXPECT_FALSE(file.close_and_delete());
  ASSERT_TRUE(file.create(path));
  EXPECT_TRUE(file.close_and_delete());
  EXPECT_FALSE(file.valid());
  EXPECT_FALSE(base::PathExists(path));
  EXPECT_FALSE(file.close_and_delete());
}

// set_length cuts the file on disk to 2 bytes, but size() still reports 6. size() reports the size
// the object recorded, not the current length on disk.
TEST(MemoryMapFileTest, SetLengthChangesTheFileNotTheRecordedSize) {
  TempDir dir;
  const std::string path = dir.Child("out.bin");
  memorymapfile file;
  ASSERT_TRUE(file.create(path));
  ASSERT_EQ(6u, file.append("abcdef", 6));
  EXPECT_TRUE(file.set_length(2));
  EXPECT_EQ(6u, file.size());
  EXPECT_EQ("ab", ReadFile(path));
}

// The sizes fall around multiples of 65536: below, exactly at, one byte past and several multiples
// plus 11. content starts as "stale" to show it is fully replaced.
TEST(ReadWholeFileTest, ReadsEveryBlock) {
  TempDir dir;
  for (size_t size : {size_t{1}, size_t{65536}, size_t{65537}, size_t{3 * 65536 + 11}}) {
    const std::string path = dir.Child("whole-" + std::to_string(size));
    const std::string bytes = Pattern(size);
    WriteFile(path, bytes);
    std::string content = "stale";
    EXPECT_TRUE(zelvo::ReadWholeFile(path, content)) << size;
    EXPECT_EQ(bytes, content) << size;
  }
}

// An empty file counts as a failure, like a missing path or a folder, and every failure leaves
// content empty rather than stale.
TEST(ReadWholeFileTest, FailuresLeaveNothing) {
  TempDir dir;
  WriteFile(dir.Child("empty"), "");
  for (const std::string& path : {dir.Child("empty"), dir.Child("missing"), dir.path()}) {
    std::string content = "stale";
    EXPECT_FALSE(zelvo::ReadWholeFile(path, content)) << path;
    EXPECT_EQ("", content) << path;
  }
}

// A kernel attribute file claims a size of a page but yields only a few
// bytes: that is a short read, not the whole file.
TEST(ReadWholeFileTest, ShortReadIsAFailure) {
  // Skipped where the file is absent or reports 64 bytes or fewer, since no short read can then be
  // shown.
  const char kPath[] = "/sys/devices/system/cpu/online";
  struct stat info;
  if (stat(kPath, &info) != 0 || info.st_size <= 64) GTEST_SKIP() << "no attribute file";
  std::string content = "stale";
  EXPECT_FALSE(zelvo::ReadWholeFile(kPath, content));
  EXPECT_EQ("", content);
}

}  // namespace
