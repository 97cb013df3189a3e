/*
 * Checks two pieces of replay_info with fixed inputs. Reset is expected to zero the version text,
 * hash, duration, vid, version numbers, loop count and each player's hero and score counts, while
 * it keeps the map name, replay type, blizzard_map and each player's name, tag and region.
 * FitReplayText is expected to trim UTF-8 text until its UTF-16 length is below a width.
 */
#include "app/replay/replay_info.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/text_encoding.h"

namespace {

TEST(ReplayInfoTest, ResetClearsOnlyWhatAParseMayNotWrite) {
  ReplayInfo info;
  info.mapName = "Map";
  info.replay_type = 1;
  info.ver = "2.55.4.91418";
  info.vmd5 = std::string(32, 'a');
  info.duration = 113;
  info.vid = 9;
  info.major = 2;
  info.minor = 55;
  info.revision = 4;
  info.build = 91418;
  info.elapsed_loops = 1813;
  info.blizzard_map = 1;
  for (ReplayPlayer& player : info.players) {
    player.playerName = "Name";
    player.battleTag = "1234";
    player.region = 1;
    player.hero_id = 1;
    player.combat = 2;
    player.kill_times = 3;
    player.deaths_times = 4;
  }
  // Every field was given a nonzero value first, so any field Reset skips still shows that value
  // below.
  info.Reset();

  EXPECT_EQ("Map", info.mapName);
  EXPECT_EQ(1, info.replay_type);
  EXPECT_EQ(1, info.blizzard_map);
  EXPECT_EQ("", info.ver);
  EXPECT_EQ("", info.vmd5);
  EXPECT_EQ(0, info.duration);
  EXPECT_EQ(0, info.vid);
  // One sum checks all five numbers at once, since each was set positive above.
  EXPECT_EQ(0, info.major + info.minor + info.revision + info.build + info.elapsed_loops);
  for (const ReplayPlayer& player : info.players) {
    EXPECT_EQ("Name", player.playerName);
    EXPECT_EQ("1234", player.battleTag);
    EXPECT_EQ(1, player.region);
    EXPECT_EQ(0, player.hero_id + player.combat + player.kill_times + player.deaths_times);
  }
}

// In the pair cases, 98 x plus a two-unit pair makes 100 units, which is not below 100, so the
// whole pair is dropped; 97 x plus the pair makes 99 units and is kept.
TEST(FitReplayTextTest, KeepsWidthLessOneUtf16Units) {
  const std::string pair = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  const struct {
    const char* what;
    std::string text;
    size_t width;
    std::string expected;
  } cases[] = {
      {"short ascii", "Lost Cavern", 100, "Lost Cavern"},
      {"exactly width - 1", std::string(19, 'r'), 20, std::string(19, 'r')},
      {"one over", std::string(20, 'r'), 20, std::string(19, 'r')},
      {"CJK counts one unit each", "电脑" + std::string(98, 'x'), 100,
       "电脑" + std::string(97, 'x')},
      {"a pair is not split", std::string(98, 'x') + pair, 100, std::string(98, 'x')},
      {"a pair that fits stays", std::string(97, 'x') + pair, 100, std::string(97, 'x') + pair},
      {"ill-formed bytes become U+FFFD",
       "a\xFF"
       "b",
       20,
       "a\xEF\xBF\xBD"
       "b"},
      {"empty", "", 20, ""},
      {"width 1 holds only the terminator", "abc", 1, ""},
  };
  for (const auto& c : cases) {
    const std::string fitted = FitReplayText(c.text, c.width);
    EXPECT_EQ(c.expected, fitted) << c.what;
    // This holds in every case, the empty and width 1 cases included.
    EXPECT_LT(Utf8ToUtf16(fitted).size(), c.width) << c.what;
  }
}

}  // namespace
