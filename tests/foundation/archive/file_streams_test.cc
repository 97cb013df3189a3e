/*
 * Exercises InFileStream and OutFileStream over real files in a temporary folder. It covers reads,
 * seeks from each origin, refusal of negative positions and unknown origins, and which paths Open
 * accepts. For output it also covers refusing or truncating existing files and symlinks, changing
 * the size and modification time, and reporting a failed write.
 */
#include "foundation/archive/file_streams.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/archive/com_ptr.h"
#include "foundation/archive/item_attributes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace sevenzip;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Makes a single Read call that must succeed and trims the buffer to the count read, so a short
// read gives a shorter string and the end of the file gives "".
std::string ReadSome(IInStream* stream, uint32_t size) {
  std::string buffer(size, '\0');
  uint32_t read = 0;
  EXPECT_EQ(S_OK, stream->Read(buffer.data(), size, &read));
  buffer.resize(read);
  return buffer;
}

TEST(InFileStreamTest, ReadsAndSeeks) {
  TempDir dir;
  WriteFile(dir.Child("f"), "0123456789");
  ComPtr<InFileStream> stream(new InFileStream());
  ASSERT_TRUE(stream->Open(dir.Child("f")));
  EXPECT_EQ("0123", ReadSome(stream.get(), 4));
  uint64_t position = 0;
  // Four bytes were read, so moving 2 from the current position lands at 6.
  EXPECT_EQ(S_OK, stream->Seek(2, kSeekCur, &position));
  EXPECT_EQ(6u, position);
  EXPECT_EQ("6789", ReadSome(stream.get(), 100));
  EXPECT_EQ("", ReadSome(stream.get(), 100));  // at the end: nothing, no error
  // Ten bytes minus 3 from the end gives 7.
  EXPECT_EQ(S_OK, stream->Seek(-3, kSeekEnd, &position));
  EXPECT_EQ(7u, position);
  EXPECT_EQ("789", ReadSome(stream.get(), 3));
  EXPECT_EQ(S_OK, stream->Seek(20, kSeekSet, &position));  // past the end is allowed
  EXPECT_EQ("", ReadSome(stream.get(), 3));

  // Before the start: refused, and the position stays.
  EXPECT_EQ(kNegativeSeek, stream->Seek(-11, kSeekEnd, &position));
  // The position is reset to 1 so the failed seeks below can be shown to leave it there; a null
  // position pointer is accepted.
  EXPECT_EQ(S_OK, stream->Seek(1, kSeekSet, nullptr));
  // 1 − 2 would be −1, so it is refused.
  EXPECT_EQ(kNegativeSeek, stream->Seek(-2, kSeekCur, &position));
  // The largest negative offset must be refused rather than wrap around to a large position.
  EXPECT_EQ(kNegativeSeek, stream->Seek(INT64_MIN, kSeekCur, &position));
  // Reading "1" proves the three refused seeks kept the position at 1.
  EXPECT_EQ("1", ReadSome(stream.get(), 1));
  EXPECT_NE(S_OK, stream->Seek(0, 7, &position));  // no such origin
}

TEST(InFileStreamTest, OnlyRegularFilesOpen) {
  TempDir dir;
  ASSERT_EQ(0, mkfifo(dir.Child("fifo").c_str(), 0600));
  ASSERT_EQ(0, mkdir(dir.Child("folder").c_str(), 0700));
  ComPtr<InFileStream> stream(new InFileStream());
  EXPECT_FALSE(stream->Open(dir.Child("fifo")));  // and does not wait for a writer
  EXPECT_FALSE(stream->Open(dir.Child("folder")));
  EXPECT_FALSE(stream->Open(dir.Child("missing")));
  // With no file open, Read fails before it uses the null buffer.
  EXPECT_NE(S_OK, stream->Read(nullptr, 1, nullptr));
}

TEST(OutFileStreamTest, WritesSeeksAndSizes) {
  TempDir dir;
  const std::string path = dir.Child("out");
  ComPtr<OutFileStream> stream(new OutFileStream());
  // kRefuse only refuses a path that already exists; a fresh path opens.
  ASSERT_TRUE(stream->Open(path, OutFileStream::Existing::kRefuse));
  uint32_t written = 0;
  EXPECT_EQ(S_OK, stream->Write("hello world", 11, &written));
  EXPECT_EQ(11u, written);
  uint64_t position = 0;
  EXPECT_EQ(S_OK, stream->Seek(0, kSeekSet, &position));
  // Overwrites the first byte: "hello world" becomes "Jello world".
  EXPECT_EQ(S_OK, stream->Write("J", 1, nullptr));
  // Eleven bytes minus 5 gives 6.
  EXPECT_EQ(S_OK, stream->Seek(-5, kSeekEnd, &position));
  EXPECT_EQ(6u, position);
  // 11 − 12 would be −1.
  EXPECT_EQ(kNegativeSeek, stream->Seek(-12, kSeekEnd, &position));
  // Cuts the file to "Jello".
  EXPECT_EQ(S_OK, stream->SetSize(5));
  // FILETIME counts 100 ns ticks, so 500 ns is exactly 5 ticks and survives the round trip to the
  // file.
  const FILETIME time = FiletimeFromTimespec({981158400, 500});  // 2001-02-03
  EXPECT_TRUE(stream->SetModificationTime(time));
  EXPECT_TRUE(stream->Close());
  // Writes after Close fail and do not reopen the file.
  EXPECT_NE(S_OK, stream->Write("x", 1, nullptr));  // closed
  EXPECT_EQ("Jello", ReadFile(path));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(981158400, st.st_mtim.tv_sec);
  EXPECT_EQ(500, st.st_mtim.tv_nsec);
}

TEST(OutFileStreamTest, WriteFailureIsReported) {
  // The device that is always full: a failed write must not pass for success.
  ComPtr<OutFileStream> stream(new OutFileStream());
  ASSERT_TRUE(stream->Open("/dev/full", OutFileStream::Existing::kTruncate));
  uint32_t written = 1;
  EXPECT_EQ(HresultFromWin32(112), stream->Write("data", 4, &written));  // disk full
  // written starts at 1, so the test proves a failed write reports 0 bytes.
  EXPECT_EQ(0u, written);
}

TEST(OutFileStreamTest, ExistingFilesAndLinks) {
  TempDir dir;
  WriteFile(dir.Child("existing"), "old");
  WriteFile(dir.Child("target"), "target");
  ASSERT_EQ(0, symlink(dir.Child("target").c_str(), dir.Child("link").c_str()));
  ASSERT_EQ(0, symlink(dir.Child("nowhere").c_str(), dir.Child("dangling").c_str()));

  ComPtr<OutFileStream> stream(new OutFileStream());
  // kRefuse refuses an existing file, a symlink to one and even a dangling symlink.
  EXPECT_FALSE(stream->Open(dir.Child("existing"), OutFileStream::Existing::kRefuse));
  EXPECT_FALSE(stream->Open(dir.Child("link"), OutFileStream::Existing::kRefuse));
  EXPECT_FALSE(stream->Open(dir.Child("dangling"), OutFileStream::Existing::kRefuse));
  struct stat st;
  // The dangling open did not create the file the link points to.
  EXPECT_NE(0, lstat(dir.Child("nowhere").c_str(), &st));
  // The file behind the link is untouched.
  EXPECT_EQ("target", ReadFile(dir.Child("target")));

  // kTruncate empties the existing file as it opens, before any write.
  ASSERT_TRUE(stream->Open(dir.Child("existing"), OutFileStream::Existing::kTruncate));
  EXPECT_EQ("", ReadFile(dir.Child("existing")));
  EXPECT_EQ(S_OK, stream->Write("new", 3, nullptr));
  EXPECT_TRUE(stream->Close());
  EXPECT_EQ("new", ReadFile(dir.Child("existing")));
}

}  // namespace
