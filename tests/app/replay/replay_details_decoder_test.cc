/*
 * Tests DecodeReplayDetails on details members built with the versioned_writer fixtures, and on
 * one member read from a real replay. The decoder finds fields by tag rather than by position. It
 * ignores unknown tags and values of the wrong kind, cuts texts so they stay under their width,
 * and narrows numbers to the record's sizes. Anything that is not a struct at the top level, a
 * truncated member or damaged nesting must be refused. Expected values come from the fixture that
 * produced the bytes, and are compared field by field through ExpectPlayer and ExpectMapFields.
 */
#include "app/replay/replay_details_decoder.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "foundation/text_encoding.h"
#include "tests/app/replay/replay_archive_writer.h"
#include "tests/app/replay/versioned_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using replay_fixture::DetailsFixture;
using replay_fixture::PlayerFixture;

bool Decode(const std::string& bytes, ReplayInfo* info) {
  return DecodeReplayDetails(bytes.data(), bytes.size(), info);
}

// Maps fixture names onto record names: toon_id to uid, realm to subregion, and color[0..3] to
// colorA, colorR, colorG and colorB. A player without a working-set slot must decode to 0.
// battleTag must stay empty after decoding details alone.
void ExpectPlayer(const PlayerFixture& want, const ReplayPlayer& got, size_t slot) {
  SCOPED_TRACE("slot " + std::to_string(slot));
  EXPECT_EQ(want.name, got.playerName);
  EXPECT_EQ(want.region, got.region);
  EXPECT_EQ(static_cast<int32_t>(want.program_id), got.programID);
  EXPECT_EQ(want.realm, got.subregion);
  EXPECT_EQ(want.toon_id, got.uid);
  EXPECT_EQ(want.race, got.race);
  EXPECT_EQ(want.color[0], got.colorA);
  EXPECT_EQ(want.color[1], got.colorR);
  EXPECT_EQ(want.color[2], got.colorG);
  EXPECT_EQ(want.color[3], got.colorB);
  EXPECT_EQ(want.control, got.control);
  EXPECT_EQ(want.team, got.team);
  EXPECT_EQ(want.handicap, got.handicap);
  EXPECT_EQ(want.observe, got.observe);
  EXPECT_EQ(want.result, got.result);
  EXPECT_EQ(want.working_set.value_or(0), got.workingset);
  EXPECT_EQ(want.hero, got.heroName);
  EXPECT_EQ("", got.battleTag);
}

void ExpectMapFields(const DetailsFixture& want, const ReplayInfo& got) {
  EXPECT_EQ(want.title, got.mapName);
  EXPECT_EQ(want.difficulty, got.difficulty);
  EXPECT_EQ(want.thumbnail, got.thumbnail);
  EXPECT_EQ(want.is_blizzard_map, got.blizzard_map);
  EXPECT_EQ(want.time_utc, got.file_time);
  EXPECT_EQ(want.time_local_offset, got.timezone);
}

// Layouts seen in real replays, each of which moves the fields that follow
// when values are counted by position instead of found by tag.
TEST(ReplayDetailsDecoderTest, FieldsLandByTagWhateverTheLayout) {
  struct Case {
    const char* what;
    DetailsFixture details;
  };
  std::vector<Case> cases;
  cases.push_back({"ten players", DetailsFixture()});
  {
    DetailsFixture d;
    for (PlayerFixture& p : d.players) p.working_set.reset();
    cases.push_back({"no working-set slots", d});
  }
  {
    DetailsFixture d;
    d.players[3].working_set.reset();
    cases.push_back({"one player without a working-set slot", d});
  }
  // Each count changes how much is written before the fields that follow, so a decoder that
  // counted by position would put later values into the wrong fields.
  for (int handles : {0, 10, 11, 13, 40}) {
    DetailsFixture d;
    d.cache_handles = handles;
    cases.push_back({"cache handles", d});
  }
  {
    DetailsFixture d;
    d.old_build_fields = true;
    d.difficulty = "Normal";
    d.is_blizzard_map = 0;
    cases.push_back({"an old build's extra fields", d});
  }
  {
    DetailsFixture d;
    d.players.resize(3);
    cases.push_back({"three players", d});
  }
  {
    DetailsFixture d;
    d.players.clear();
    cases.push_back({"no players", d});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplayInfo info;
    ASSERT_TRUE(Decode(c.details.Encode(), &info));
    ExpectMapFields(c.details, info);
    // Slots past the fixture's players must keep their defaults: empty name, region 0 and result
    // 0. The "no players" case checks this for all ten slots.
    for (size_t slot = 0; slot < kReplayPlayerSlots; ++slot) {
      if (slot < c.details.players.size()) {
        ExpectPlayer(c.details.players[slot], info.players[slot], slot);
      } else {
        EXPECT_EQ("", info.players[slot].playerName);
        EXPECT_EQ(0, info.players[slot].region);
        EXPECT_EQ(0, info.players[slot].result);
      }
    }
  }
}

// Twelve players are encoded. The eleventh and twelfth must be stepped over without breaking the
// decode, and the first ten still land in order.
TEST(ReplayDetailsDecoderTest, PlayersBeyondTenAreReadPast) {
  DetailsFixture d;
  PlayerFixture extra;
  extra.name = "Eleventh";
  d.players.push_back(extra);
  d.players.push_back(extra);
  ReplayInfo info;
  ASSERT_TRUE(Decode(d.Encode(), &info));
  ExpectMapFields(d, info);
  for (size_t slot = 0; slot < kReplayPlayerSlots; ++slot) {
    ExpectPlayer(d.players[slot], info.players[slot], slot);
  }
}

TEST(ReplayDetailsDecoderTest, FieldOrderAndUnknownTagsDoNotMatter) {
  using namespace replay_fixture;
  PlayerFixture player;
  player.name = "Solo";
  // Tag 99 holds a struct shaped like a title, and tag -4 holds a blob; neither may reach the
  // record. Inside tag 3, field 0 becomes the thumbnail, and field 5 is skipped.
  const std::string details = Struct({
      {99, Struct({{1, Blob("not a title")}})},
      {6, Vint(-288000000000)},
      {1, Blob("Reordered")},
      {0, Optional(Array({player.Encode()}))},
      {-4, Blob("negative tag")},
      {3, Struct({{5, Blob("other")}, {0, Blob("thumb.tga")}})},
  });
  ReplayInfo info;
  ASSERT_TRUE(Decode(details, &info));
  EXPECT_EQ("Reordered", info.mapName);
  EXPECT_EQ("thumb.tga", info.thumbnail);
  EXPECT_EQ(-288000000000, info.timezone);
  EXPECT_EQ("Solo", info.players[0].playerName);
}

TEST(ReplayDetailsDecoderTest, ValuesOfAnotherKindLeaveTheirFieldAlone) {
  using namespace replay_fixture;
  const std::string toon = Struct({{0, Blob("1")}, {1, Byte(0x48)}, {2, Dword(2)}, {4, Vint(5)}});
  const std::string player = Struct({{0, Vint(5)},
                                     {1, toon},
                                     {2, Struct({{0, Blob("race")}})},
                                     {3, Blob("colour")},
                                     {8, Optional(Vint(2))},
                                     {10, Optional(Blob("Wrapped hero"))}});
  const std::string details = Struct({{0, Optional(Array({player}))},
                                      {1, Vint(7)},
                                      {2, Optional(Blob("Hard"))},
                                      {4, Vint(1)},
                                      {5, Blob("time")},
                                      {6, Dword(9)}});
  // These presets show that a field given a value of the wrong kind is left as it was. A blob
  // where an integer belongs, a Vint where a blob belongs, a blob as the time and a dword as the
  // timezone all keep the preset. Difficulty, result and hero wrapped in Optional still land, and
  // a byte serves for programID.
  ReplayInfo info;
  info.mapName = "kept";
  info.blizzard_map = 3;
  info.file_time = 11;
  info.timezone = 12;
  info.players[0].playerName = "kept";
  info.players[0].region = 4;
  info.players[0].subregion = 6;
  info.players[0].race = "kept";
  ASSERT_TRUE(Decode(details, &info));
  EXPECT_EQ("kept", info.mapName);
  EXPECT_EQ("Hard", info.difficulty);
  EXPECT_EQ(3, info.blizzard_map);
  EXPECT_EQ(11, info.file_time);
  EXPECT_EQ(12, info.timezone);
  const ReplayPlayer& p = info.players[0];
  EXPECT_EQ("kept", p.playerName);
  EXPECT_EQ(4, p.region);
  EXPECT_EQ(0x48, p.programID);  // a byte serves as well as a dword
  EXPECT_EQ(6, p.subregion);
  EXPECT_EQ(5, p.uid);
  EXPECT_EQ("kept", p.race);
  EXPECT_EQ(0, p.colorA);
  EXPECT_EQ(2, p.result);
  EXPECT_EQ("Wrapped hero", p.heroName);
}

TEST(ReplayDetailsDecoderTest, TextsAndNumbersKeepTheRecordsStorageRules) {
  using namespace replay_fixture;
  // Traced through: the name is cut at its NUL to "Nul", the 30-character race is cut to 19, and
  // the invalid byte in the hero name is replaced. toon_id keeps only its low 32 bits, read as a
  // signed value, so 0x80000001 becomes a negative uid. 0xFFFFFFFF as programID becomes -1, the
  // 150-byte title is cut to 99 bytes, and 22 CJK characters of one UTF-16 unit each are cut to
  // 19. INT64_MAX as the time passes through unchanged.
  PlayerFixture player;
  player.name = std::string("Nul\0after", 9);
  player.race = std::string(30, 'r');
  player.hero =
      "\xFF"
      "bad";
  player.toon_id = (int64_t{7} << 32) | 0x80000001;
  player.region = -2;
  player.program_id = 0xFFFFFFFF;
  DetailsFixture d;
  d.players = {player};
  d.title = std::string(150, 'm');
  d.difficulty = "电脑电脑电脑电脑电脑电脑电脑电脑电脑电脑电脑";  // 22 units
  d.time_utc = INT64_MAX;
  ReplayInfo info;
  ASSERT_TRUE(Decode(d.Encode(), &info));
  EXPECT_EQ("Nul", info.players[0].playerName);
  EXPECT_EQ(std::string(19, 'r'), info.players[0].race);
  EXPECT_EQ(
      "\xEF\xBF\xBD"
      "bad",
      info.players[0].heroName);
  EXPECT_EQ(static_cast<int32_t>(0x80000001), info.players[0].uid);
  EXPECT_EQ(-2, info.players[0].region);
  EXPECT_EQ(-1, info.players[0].programID);
  EXPECT_EQ(std::string(99, 'm'), info.mapName);
  EXPECT_EQ(19u, Utf8ToUtf16(info.difficulty).size());
  EXPECT_EQ(INT64_MAX, info.file_time);
}

TEST(ReplayDetailsDecoderTest, ATopLevelValueOtherThanAStructIsRefused) {
  using namespace replay_fixture;
  // The empty string is included, so a zero-length member is also refused; the record must stay
  // untouched in every case.
  for (const std::string& bytes : {Blob("Map"), Array({}), Optional(Struct({})), std::string()}) {
    ReplayInfo info;
    EXPECT_FALSE(Decode(bytes, &info));
    EXPECT_EQ("", info.mapName);
    EXPECT_EQ("", info.players[0].playerName);
  }
}

// Damaged members must end the decode at once, with a failure, without
// reading outside the data (the sanitizer build checks that too).
TEST(ReplayDetailsDecoderTest, DamagedDetailsFailCleanly) {
  using namespace replay_fixture;
  const std::string good = DetailsFixture().Encode();
  // Nesting 200000 levels deep, far beyond any real member, so the decode must fail without
  // running out of stack or reading past the end.
  std::string deep = "\x05\x02\x00";
  for (int i = 0; i < 200000; ++i) deep += "\x04\x01";
  std::string nested_arrays;
  for (int i = 0; i < 200000; ++i) nested_arrays += std::string("\x00\x02", 2);
  const std::string player_list_head = std::string("\x05", 1) + VarintBytes(1) + VarintBytes(0);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut after the type byte", good.substr(0, 1)},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut one byte short", good.substr(0, good.size() - 1)},
      {"unknown type where the struct starts", "\x03" + good.substr(1)},
      {"a player count of 2^31-1",
       player_list_head + std::string("\x04\x01\x00", 3) + VarintBytes(0x7FFFFFFF) + "\x05"},
      {"a field count of 2^62", "\x05" + VarintBytes(int64_t{1} << 62) + good.substr(2)},
      {"a title of 2^40 bytes", Struct({{1, "\x02" + VarintBytes(int64_t{1} << 40) + "abc"}})},
      {"a title at the blob limit",
       Struct({{1, "\x02" + VarintBytes(4096000) + std::string(4096000, 'a')}})},
      {"a negative title length", Struct({{1, "\x02" + VarintBytes(-5) + "abcdef"}})},
      {"optionals nested 200000 deep", deep},
      {"arrays nested 200000 deep", player_list_head + nested_arrays},
      {"a runaway varint tag", "\x05\x02" + std::string(64, '\xFF')},
      {"type 8 inside a player", Struct({{0, Optional(Array({Struct({{0, "\x08\x02"}})}))}})},
      {"type 1 inside the toon",
       Struct({{0, Optional(Array({Struct({{1, Struct({{0, "\x01\x02"}})}})}))}})},
  };
  // Only the refusal is checked here; what the record holds after a failed decode is not.
  for (const auto& c : cases) {
    ReplayInfo info;
    EXPECT_FALSE(Decode(c.bytes, &info)) << c.what;
  }
}

// Every proper prefix must fail and the full member must succeed, so even a missing last byte is
// noticed.
TEST(ReplayDetailsDecoderTest, EveryTruncationFails) {
  const std::string good = DetailsFixture().Encode();
  for (size_t length = 0; length < good.size(); ++length) {
    ReplayInfo info;
    ASSERT_FALSE(Decode(good.substr(0, length), &info)) << length;
  }
  ReplayInfo info;
  EXPECT_TRUE(Decode(good, &info));
}

// Whatever a damaged byte does, the decode ends and every text stays within
// its width.
TEST(ReplayDetailsDecoderTest, CorruptBytesNeverBreakTheRecord) {
  const std::string good = DetailsFixture().Encode();
  // The fixed seed makes the 3000 rounds the same on every run. Each round overwrites 1 to 4
  // random bytes, cycling with round % 4. The decode's result is ignored, and only the text widths
  // in UTF-16 units are checked.
  std::mt19937 random(20240615);
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int flips = 1 + round % 4;
    for (int i = 0; i < flips; ++i) {
      bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
    }
    ReplayInfo info;
    Decode(bytes, &info);
    EXPECT_LT(Utf8ToUtf16(info.mapName).size(), kMapNameWidth);
    EXPECT_LT(Utf8ToUtf16(info.difficulty).size(), kDifficultyWidth);
    for (const ReplayPlayer& p : info.players) {
      ASSERT_LT(Utf8ToUtf16(p.playerName).size(), kPlayerNameWidth);
      ASSERT_LT(Utf8ToUtf16(p.race).size(), kRaceWidth);
      ASSERT_LT(Utf8ToUtf16(p.heroName).size(), kHeroNameWidth);
    }
  }
}

// The same truncation check on a real member longer than 1000 bytes. The full member must then
// decode, with slot 7's name keeping its non-ASCII letter.
TEST(ReplayDetailsDecoderTest, EveryTruncationOfARealMemberFails) {
  const std::string details = replay_fixture::ReadArchiveMember(
      testing_support::SharedReplaysDir() + "/IndustrialDistrictMacPlayers1_91418.StormReplay",
      "replay.details");
  ASSERT_GT(details.size(), 1000u);
  for (size_t length = 0; length < details.size(); ++length) {
    ReplayInfo info;
    ASSERT_FALSE(Decode(details.substr(0, length), &info)) << length;
  }
  ReplayInfo info;
  ASSERT_TRUE(Decode(details, &info));
  EXPECT_EQ("Industrial District", info.mapName);
  EXPECT_EQ("PipZTaichó", info.players[7].playerName);
}

}  // namespace
