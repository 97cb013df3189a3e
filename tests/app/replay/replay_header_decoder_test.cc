#include "app/replay/replay_header_decoder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "tests/app/replay/versioned_writer.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

std::string LittleEndian32(uint32_t value) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// The start of a replay: a user-data block holding `header`.
std::string UserDataBlock(const std::string& header, uint32_t declared_size) {
  return "MPQ\x1b" + LittleEndian32(0x200) + LittleEndian32(0x400) + LittleEndian32(declared_size) +
         header;
}

std::string UserDataBlock(const std::string& header) {
  return UserDataBlock(header, static_cast<uint32_t>(header.size()));
}

MpqUserData ReadUserData(const std::string& bytes) {
  MpqUserData data;
  std::string copy = bytes;
  FILE* file = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
  if (copy.empty()) file = fopen("/dev/null", "rb");
  EXPECT_NE(nullptr, file);
  if (file) {
    ReadMpqUserData(file, &data);
    fclose(file);
  }
  return data;
}

TEST(MpqUserDataTest, ReadsTheBlockAndItsHeader) {
  const MpqUserData data = ReadUserData(UserDataBlock("header bytes") + "archive");
  EXPECT_TRUE(data.present);
  EXPECT_EQ(0x200u, data.size);
  EXPECT_EQ(0x400u, data.header_offset);
  EXPECT_EQ(12u, data.header_size);
  EXPECT_EQ(12u, data.header_read);
  EXPECT_EQ("header bytes", std::string(reinterpret_cast<const char*>(data.header), 12));
  EXPECT_EQ(0, data.header[12]);
}

TEST(MpqUserDataTest, OtherStartsLeaveTheRecordClear) {
  const std::string cases[] = {
      "MPQ\x1a" + LittleEndian32(32) + LittleEndian32(0) + LittleEndian32(7),  // plain archive
      "MPQ\x42" + LittleEndian32(32) + LittleEndian32(0) + LittleEndian32(7),  // unknown block
      "MP",                                                                    // too short
      "MPQ\x1b" + LittleEndian32(32),  // cut inside the fixed fields
      "",
  };
  for (const std::string& bytes : cases) {
    const MpqUserData data = ReadUserData(bytes);
    EXPECT_FALSE(data.present) << bytes.size();
    EXPECT_EQ(0u, data.size + data.header_offset + data.header_size);
    EXPECT_EQ(0u, data.header_read);
  }
}

TEST(MpqUserDataTest, HeadersBeyondTheAreaAreCutAndShortOnesKeepWhatWasThere) {
  const MpqUserData longer = ReadUserData(UserDataBlock(std::string(5000, 'h')));
  EXPECT_EQ(5000u, longer.header_size);
  EXPECT_EQ(MpqUserData::kHeaderCapacity, longer.header_read);

  const MpqUserData cut = ReadUserData(UserDataBlock("abc", 119));
  EXPECT_EQ(119u, cut.header_size);
  EXPECT_EQ(3u, cut.header_read);
}

class ReadReplayHeaderTest : public ::testing::Test {
 protected:
  int Read(const std::string& file_bytes, ReplayInfo* info) {
    const std::string path = dir_.Child("header.StormReplay");
    testing_support::WriteFile(path, file_bytes);
    return ReadReplayHeader(path, info);
  }
  TempDir dir_;
};

TEST_F(ReadReplayHeaderTest, ReadsVersionLoopsDurationAndVersionText) {
  ReplayInfo info;
  ASSERT_EQ(kReplayHeaderRead,
            Read(UserDataBlock(replay_fixture::HeaderValue(1, 2, 3, 456, 47)), &info));
  EXPECT_EQ(1, info.major);
  EXPECT_EQ(2, info.minor);
  EXPECT_EQ(3, info.revision);
  EXPECT_EQ(456, info.build);
  EXPECT_EQ(47, info.elapsed_loops);
  EXPECT_EQ(2, info.duration);  // 47 loops at 16 a second
  EXPECT_EQ("1.2.3.456", info.ver);
}

// Files that begin as no replay with a loop count: each one's name and bytes.
struct StartWithoutLoops {
  const char* what;
  std::string bytes;
};

std::vector<StartWithoutLoops> StartsWithoutLoops() {
  using replay_fixture::HeaderValue;
  return {
      {"no loops", UserDataBlock(HeaderValue(2, 55, 4, 91418, 0))},
      {"plain archive", "MPQ\x1a" + std::string(60, '\0')},
      {"shorter than a block", "MPQ"},
      {"empty file", ""},
      {"undecodable header", UserDataBlock("\x05\x10\x03\x03\x03")},
      {"header cut before the loops",
       UserDataBlock(HeaderValue(2, 55, 4, 91418, 1813).substr(0, 60))},
      {"a web page", "<html><body>这不是录像</body></html>"},
  };
}

TEST_F(ReadReplayHeaderTest, WithoutLoopsTheResultIsFourAndDurationAndVersionStay) {
  for (const auto& c : StartsWithoutLoops()) {
    ReplayInfo info;
    info.duration = 77;
    info.ver = "kept";
    EXPECT_EQ(kReplayHeaderNoLoops, Read(c.bytes, &info)) << c.what;
    EXPECT_EQ(77, info.duration) << c.what;
    EXPECT_EQ("kept", info.ver) << c.what;
  }
}

// A download is kept as a replay when its first bytes begin as one: the
// judgement the header read makes of a whole file, from its start alone.
TEST(StartsAsReplayTest, TheStartIsJudgedAsTheHeaderReadJudgesTheFile) {
  using replay_fixture::HeaderValue;
  const std::string real = testing_support::ReadFile(testing_support::SharedReplaysDir() +
                                                     "/HanamuraSL1_89566.StormReplay");
  ASSERT_GT(real.size(), kReplayStartBytes);
  EXPECT_TRUE(StartsAsReplay(real.substr(0, kReplayStartBytes)));
  EXPECT_TRUE(StartsAsReplay(UserDataBlock(HeaderValue(1, 2, 3, 456, 47))));
  for (const auto& c : StartsWithoutLoops()) EXPECT_FALSE(StartsAsReplay(c.bytes)) << c.what;
}

// Only a regular file is read: a folder or a device named like a replay
// cannot be opened (and a FIFO's open would wait for a writer).
TEST_F(ReadReplayHeaderTest, WhatIsNoRegularFileCannotBeOpened) {
  const std::string folder = dir_.Child("folder.StormReplay");
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::string device = dir_.Child("zero.StormReplay");
  ASSERT_EQ(0, symlink("/dev/zero", device.c_str()));
  for (const std::string& path : {folder, device}) {
    ReplayInfo info;
    EXPECT_EQ(kReplayHeaderCannotOpen, ReadReplayHeader(path, &info)) << path;
  }
}

// A type byte the header does not use takes nothing after it: the walk reads
// the next field's tag from the very next byte and finds every leaf after it.
TEST_F(ReadReplayHeaderTest, UnusedTypeBytesArePassedOverAndTheWalkGoesOn) {
  using replay_fixture::Struct;
  using replay_fixture::Vint;
  const uint8_t unused_types[] = {0, 1, 3, 8, 10, 0x7F, 0xFF};
  for (uint8_t type : unused_types) {
    const std::string stray(1, static_cast<char>(type));
    // Leaves 0 and 1 come first, so the stray fields before and between them
    // shift nothing if, and only if, they are read as taking no bytes.
    const std::string header = Struct({
        {7, stray},
        {0, Vint(0)},
        {1, Struct({{0, stray}, {1, Vint(0)}, {2, Vint(2)}, {3, Vint(55)}})},
        {2, Struct({{0, Vint(4)}, {1, Vint(91418)}, {2, stray}})},
        {3, Vint(0)},
        {4, Vint(0)},
        {5, Vint(1813)},
    });
    ReplayInfo info;
    ASSERT_EQ(kReplayHeaderRead, Read(UserDataBlock(header), &info)) << int{type};
    EXPECT_EQ("2.55.4.91418", info.ver) << int{type};
    EXPECT_EQ(1813, info.elapsed_loops) << int{type};
  }
}

// Only an optional's inner type 0 is an array; its elements are walked.
TEST_F(ReadReplayHeaderTest, AnArrayInsideAnOptionalIsWalked) {
  using namespace replay_fixture;
  const std::string header =
      Struct({{0, Optional(Array({Vint(0), Vint(0), Vint(3), Vint(1), Vint(2), Vint(77)}))},
              {1, Vint(0)},
              {2, Vint(0)},
              {3, Vint(480)}});
  ReplayInfo info;
  ASSERT_EQ(kReplayHeaderRead, Read(UserDataBlock(header), &info));
  EXPECT_EQ("3.1.2.77", info.ver);
  EXPECT_EQ(480, info.elapsed_loops);
  EXPECT_EQ(30, info.duration);
}

TEST_F(ReadReplayHeaderTest, AMissingFileGivesOne) {
  ReplayInfo info;
  EXPECT_EQ(kReplayHeaderCannotOpen, ReadReplayHeader(dir_.Child("missing.StormReplay"), &info));
}

TEST_F(ReadReplayHeaderTest, NumbersKeepTheirLow32Bits) {
  ReplayInfo info;
  const int64_t loops = (int64_t{1} << 32) + 160;
  ASSERT_EQ(kReplayHeaderRead,
            Read(UserDataBlock(replay_fixture::HeaderValue(2, -1, 0, 91418, loops)), &info));
  EXPECT_EQ(160, info.elapsed_loops);
  EXPECT_EQ(10, info.duration);
  EXPECT_EQ("2.-1.0.91418", info.ver);
}

Json::Value ExpectedReplays() {
  return testing_support::ReadJsonFile(testing_support::SharedReplaysDir() + "/expected.json");
}

TEST(ReadReplayHeaderRealTest, EveryReplayGivesItsVersionAndLoops) {
  const Json::Value expected = ExpectedReplays();
  ASSERT_FALSE(expected.getMemberNames().empty());
  for (const std::string& name : expected.getMemberNames()) {
    ReplayInfo info;
    const std::string path = testing_support::SharedReplaysDir() + "/" + name;
    ASSERT_EQ(kReplayHeaderRead, ReadReplayHeader(path, &info)) << name;
    EXPECT_EQ(expected[name]["ver"].asString(), info.ver) << name;
    EXPECT_EQ(expected[name]["elapsed_loops"].asInt(), info.elapsed_loops) << name;
    EXPECT_EQ(expected[name]["elapsed_loops"].asInt() / 16, info.duration) << name;
  }
}

}  // namespace
