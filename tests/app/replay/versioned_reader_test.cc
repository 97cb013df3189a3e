/*
 * Tests for the replay value format. DecodeVarint must read the sign-in-bit-0 varint, agree with
 * the fixture writer, and refuse cut or endless input. VersionedReader::SkipValue must step over
 * every kind of value and stop exactly at its end. Malformed values must be refused at once,
 * leaving failed() set and remaining() at zero. Counts of zero or less hold nothing, and a failure
 * stays once set.
 */
#include "app/replay/versioned_reader.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/app/replay/versioned_writer.h"

namespace {

using replay_format::DecodeVarint;
using replay_format::VersionedReader;

// The array type byte is zero, so the string is built from a count: a "\x00" literal would give an
// empty string.
const std::string kArrayType(1, '\0');

TEST(VarintTest, DecodesSignAndMagnitude) {
  // Worked case: "\x80\x01" has a first group of 0 with the continuation bit and then a group of 1
  // worth 1 << 7 = 128; bit 0 is clear, so the value is 128 >> 1 = 64. "\x01" is a set sign over
  // magnitude 0 and decodes as 0, like "\x00".
  const struct {
    std::string bytes;
    int64_t value;
  } cases[] = {
      {"\x02", 1},
      {"\x03", -1},
      {"\x01", 0},
      {std::string("\x00", 1), 0},
      {"\x80\x01", 64},
      {"\x81\x01", -64},
      {"\xFE\xFF\xFF\xFF\x0F", 2147483647},
      // Ten bytes reach the top bit of the 64-bit number.
      {"\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", INT64_MAX},
  };
  for (const auto& c : cases) {
    // A sentinel, so that a decoder that never writes value fails the cases that decode to zero.
    int64_t value = 99;
    size_t used = 0;
    ASSERT_TRUE(DecodeVarint(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
                             &value, &used))
        << c.value;
    EXPECT_EQ(c.value, value);
    // The decoder must report every byte of the case as used, not stop early.
    EXPECT_EQ(c.bytes.size(), used);
  }
}

TEST(VarintTest, RoundTripsThroughTheFixtureWriter) {
  // 63 shifts to 126 and fits one 7-bit group, while 64 shifts to 128 and needs two. -65 becomes
  // magnitude 65, raw 131, also two bytes. The large values need several groups.
  for (int64_t value : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{63}, int64_t{64}, int64_t{-65},
                        int64_t{133475899911497168}, int64_t{-288000000000}}) {
    const std::string bytes = replay_fixture::VarintBytes(value);
    int64_t decoded = 0;
    size_t used = 0;
    ASSERT_TRUE(DecodeVarint(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &decoded,
                             &used));
    EXPECT_EQ(value, decoded);
  }
}

// Every case ends on a continuation bit, runs out of input, or needs more than the ten bytes a
// 64-bit value can take.
TEST(VarintTest, RejectsRunawayAndCutBytes) {
  const std::string cases[] = {
      "",                                              // nothing
      "\x80",                                          // continuation with nothing after
      "\xFF\xFF\xFF",                                  // cut in the middle
      "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01",  // eleven bytes
      std::string(4096, '\xFF'),                       // never ends
  };
  for (const std::string& bytes : cases) {
    int64_t value = 0;
    size_t used = 0;
    EXPECT_FALSE(
        DecodeVarint(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &value, &used))
        << bytes.size();
  }
}

TEST(VersionedReaderTest, SkipsEveryKindOfValue) {
  using namespace replay_fixture;
  // One value nests every kind the writer makes, including an empty array and an absent optional
  // inside a struct.
  const std::string value = Struct({{0, Blob("text")},
                                    {1, Array({Byte(7), Dword(0xDEADBEEF), Vint(-5)})},
                                    {2, Optional(Struct({{3, Absent()}}))},
                                    {4, Optional(Array({}))}});
  // Trailing bytes show that skipping stops at the value's end: the position equals the value's
  // size and exactly the four tail bytes remain.
  const std::string data = value + "tail";
  VersionedReader reader(data.data(), data.size());
  uint8_t type = 0;
  ASSERT_TRUE(reader.ReadByte(&type));
  ASSERT_TRUE(reader.SkipValue(type, 0));
  EXPECT_EQ(value.size(), reader.position());
  EXPECT_EQ(4u, reader.remaining());
}

// Each input must be refused without reading past its end, and at once:
// none may make the reader loop over a count the data cannot hold.
TEST(VersionedReaderTest, RefusesMalformedValues) {
  using namespace replay_fixture;
  std::string deep;
  // Each "\x04\x01" opens an optional whose flag is set, so the final vint sits 100000 optionals
  // deep.
  for (int i = 0; i < 100000; ++i) deep += "\x04\x01";
  deep += Vint(1);
  // Traced cases: blob length "\x03" is sign 1 with magnitude 1, so -1. "\x10" is 8, but only
  // three bytes follow. Struct count "\x04" is 2 fields, but the data ends after the first tag.
  // The dword has two of its four bytes.
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"empty", ""},
      {"unknown type 1", "\x01"},
      {"unknown type 3", "\x03\x02"},
      {"unknown type 8", "\x08\x02"},
      {"unknown type 10", "\x0A"},
      {"unknown type 255", "\xFF"},
      {"cut blob",
       "\x02\x10"
       "abc"},
      {"negative blob length", "\x02\x03"},
      {"blob longer than the limit", "\x02" + VarintBytes(4096000) + std::string(16, 'x')},
      {"blob length of 2^60", "\x02" + VarintBytes(int64_t{1} << 60)},
      {"array count of 2^31-1", kArrayType + VarintBytes(0x7FFFFFFF) + Byte(1)},
      {"struct count of 2^62", "\x05" + VarintBytes(int64_t{1} << 62) + kArrayType + Vint(1)},
      {"struct cut after a tag", std::string("\x05\x04\x00", 3)},
      {"dword cut", "\x07\x01\x02"},
      {"optional without its flag", "\x04"},
      {"optional without its inner type", "\x04\x01"},
      {"nesting beyond the limit", deep},
      {"unknown type inside a struct", Struct({{0, std::string("\x03\x02", 2)}})},
  };
  for (const auto& c : cases) {
    VersionedReader reader(c.data.data(), c.data.size());
    uint8_t type = 0;
    // The && keeps an empty input from reaching SkipValue once ReadByte fails.
    const bool ok = reader.ReadByte(&type) && reader.SkipValue(type, 0);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_TRUE(reader.failed()) << c.what;
    // A refused value leaves nothing unread: the reader gives up all of its input.
    EXPECT_EQ(0u, reader.remaining()) << c.what;
  }
}

TEST(VersionedReaderTest, CountsOfZeroOrLessHoldNothing) {
  using namespace replay_fixture;
  // The array count keeps its low 32 bits: 2^32 is 0, and so is -3.
  const std::string cases[] = {
      kArrayType + VarintBytes(0),
      kArrayType + VarintBytes(-3),
      kArrayType + VarintBytes(int64_t{1} << 32),
      "\x05" + VarintBytes(-1),
  };
  for (const std::string& data : cases) {
    VersionedReader reader(data.data(), data.size());
    uint8_t type = 0;
    ASSERT_TRUE(reader.ReadByte(&type));
    EXPECT_TRUE(reader.SkipValue(type, 0));
    // The whole input is consumed, so nothing past the count is read as elements.
    EXPECT_EQ(data.size(), reader.position());
  }
}

TEST(VersionedReaderTest, FailureSticks) {
  // "\x02" is varint 1 and uses the only byte, so the next ReadByte fails, and the varint read
  // after it fails as well.
  const std::string data = "\x02";
  VersionedReader reader(data.data(), data.size());
  int64_t value = 0;
  EXPECT_TRUE(reader.ReadVarint(&value));
  uint8_t byte = 0;
  EXPECT_FALSE(reader.ReadByte(&byte));
  EXPECT_FALSE(reader.ReadVarint(&value));
  // A reader over no data fails on its first read and reports failed().
  VersionedReader empty(nullptr, 0);
  EXPECT_FALSE(empty.ReadVarint(&value));
  EXPECT_TRUE(empty.failed());
}

}  // namespace
