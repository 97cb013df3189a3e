/*
 * Checks three conversions: FILETIME ticks to timespec and back, archive attribute words to a
 * POSIX mode, and stat to attribute words. In the words these cases use, the high 16 bits hold
 * st_mode and the low bits hold 0x8020 for a file and 0x8010 for a folder, with 0x8021 for the
 * read-only 0444 file.
 */
#include "foundation/archive/item_attributes.h"

#include <gtest/gtest.h>

namespace {

using namespace sevenzip;

// 116444736000000000 ticks is the epoch and there are 10^7 ticks a second. So 10^9 s plus 1234567
// ticks is 123456700 ns, and one tick before the epoch is −1 s plus 999999900 ns, which keeps the
// nanoseconds non-negative.
TEST(ItemAttributesTest, FiletimeAndTimespec) {
  const struct {
    uint64_t ticks;
    time_t seconds;
    long nanoseconds;
  } cases[] = {
      {116444736000000000ull, 0, 0},  // 1970-01-01
      {116444736000000000ull + 10000000ull * 1000000000ull + 1234567, 1000000000, 123456700},
      {116444736000000000ull - 10000000ull, -1, 0},  // 1969-12-31 23:59:59
      {116444736000000000ull - 1, -1, 999999900},
  };
  for (const auto& c : cases) {
    // The 64-bit tick count is split into its low and high 32-bit halves.
    const FILETIME ft{static_cast<uint32_t>(c.ticks), static_cast<uint32_t>(c.ticks >> 32)};
    const struct timespec ts = TimespecFromFiletime(ft);
    EXPECT_EQ(c.seconds, ts.tv_sec) << c.ticks;
    EXPECT_EQ(c.nanoseconds, ts.tv_nsec) << c.ticks;
    // Every case is a whole number of ticks, so converting back must give the same count.
    const FILETIME back = FiletimeFromTimespec(ts);
    EXPECT_EQ(c.ticks, (uint64_t{back.high} << 32) | back.low) << c.ticks;
  }
}

TEST(ItemAttributesTest, ModeFromAttributes) {
  const struct {
    uint32_t attributes;
    bool folder;
    mode_t current;
    int expected;  // -1: leave the mode alone
  } cases[] = {
      {0x81ED8020, false, 0644, 0755},                 // regular file 0755 with the extension
      {(0104750u << 16) | 0x8020, false, 0644, 0750},  // set-user-id dropped
      {(0041777u << 16) | 0x8010, true, 0755, 0777},   // sticky bit dropped
      {(0040555u << 16) | 0x8010, true, 0755, 0755},   // owner keeps full access
      {(0040000u << 16) | 0x8010, true, 0755, 0700},
      {0x21, false, 0664, 0444},  // read-only Windows file
      {0x20, false, 0664, -1},    // nothing to say
      {0x11, true, 0755, -1},     // read-only folder: ignored
      {0x0, false, 0600, -1},
  };
  for (const auto& c : cases) {
    // The current mode matters: the read-only Windows case clears only the write bits of 0664,
    // giving 0444.
    const auto mode = ModeFromAttributes(c.attributes, c.folder, c.current);
    if (c.expected < 0) {
      EXPECT_FALSE(mode.has_value()) << std::hex << c.attributes;
    } else {
      ASSERT_TRUE(mode.has_value()) << std::hex << c.attributes;
      EXPECT_EQ(static_cast<mode_t>(c.expected), *mode) << std::hex << c.attributes;
    }
  }
}

TEST(ItemAttributesTest, AttributesFromStat) {
  // Zero-initialized, so only st_mode can affect the result.
  struct stat st {};
  st.st_mode = S_IFREG | 0755;
  // This is the same word that ModeFromAttributes turns back into 0755.
  EXPECT_EQ(0x81ED8020u, AttributesFromStat(st));
  st.st_mode = S_IFREG | 0444;
  EXPECT_EQ((static_cast<uint32_t>(S_IFREG | 0444) << 16) | 0x8021u, AttributesFromStat(st));
  st.st_mode = S_IFDIR | 0700;
  EXPECT_EQ((static_cast<uint32_t>(S_IFDIR | 0700) << 16) | 0x8010u, AttributesFromStat(st));
}

}  // namespace
