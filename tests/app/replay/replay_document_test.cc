/*
 * Tests ReplayToJson, ReplayDocument, IsReplayOfType and the file-time helpers. Real replays are
 * parsed under TZ=UTC0 and compared with expected.json and kMatchStarts. Records and fixture
 * archives built in the test check player order, the JSON layout, failure texts and non-ASCII
 * paths. File times count 100-nanosecond units from 1601-01-01: FileTimeToLocalText turns them
 * into local calendar text under whatever TZ is set, and UnixTimeToFileTime converts POSIX seconds
 * and nanoseconds into them, giving -1 where no file time exists.
 */
#include "app/replay/replay_document.h"

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/replay/file_time_text.h"
#include "app/replay/replay_parser.h"
#include "tests/app/replay/replay_archive_writer.h"
#include "tests/app/replay/versioned_writer.h"
#include "tests/support/json_text.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace {

using replay_fixture::DetailsFixture;
using replay_fixture::StandardMembers;
using testing_support::ParseJson;
using testing_support::ScopedEnvVar;
using testing_support::TempDir;

std::string Replay(const std::string& name) {
  return testing_support::SharedReplaysDir() + "/" + name;
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c > 126) return false;
  }
  return true;
}

// Listed in sorted order, because Json::Value::getMemberNames returns keys in that order.
const std::vector<std::string> kDocumentKeys = {
    "blizzard_map", "difficulty", "duration", "file_time", "filename", "mapName", "playes",
    "replay_type",  "thumbnail",  "timezone", "ver",       "vid",      "vmd5"};
const std::vector<std::string> kPlayerKeys = {
    "battleTag", "colorA",       "colorB",    "colorG",    "colorR",  "combat",
    "control",   "deaths_times", "handicap",  "heroName",  "hero_id", "kill_times",
    "observe",   "playerName",   "programID", "race",      "region",  "result",
    "subregion", "team",         "uid",       "workingset"};

// The match start of each real replay in UTC, worked out apart from the code.
const struct {
  const char* replay;
  const char* utc;
} kMatchStarts[] = {
    {"AIDragonShire1_75589.StormReplay", "2019-08-11 02:54:12"},
    {"CustomBattlefieldofEternity1_65006.StormReplay", "2018-05-15 11:11:25"},
    {"HanamuraSL1_89566.StormReplay", "2023-01-20 08:41:20"},
    {"IndustrialDistrictMacPlayers1_91418.StormReplay", "2023-12-16 20:48:28"},
    {"LostCavernTeamAllLeft1.StormReplay", "2023-12-20 23:53:11"},
    {"MissingWorkSetSlotId1.StormReplay", "2019-03-21 22:32:19"},
    {"SilverCity1_85267.StormReplay", "2021-06-20 02:16:58"},
    {"TowersofDoom1_39445.StormReplay", "2015-12-09 02:06:58"},
    {"VolskayaFoundry1_77548.StormReplay", "2019-12-16 00:59:46"},
};

// The TZ=UTC0 member holds for each test's lifetime, so the file_time texts match the UTC times in
// kMatchStarts.
class RealReplayDocumentTest : public ::testing::Test {
 protected:
  static Json::Value Expected() { return testing_support::ReadJsonFile(Replay("expected.json")); }
  ScopedEnvVar utc_{"TZ", "UTC0"};
};

// Every real replay's document holds what an independent decoder reads from
// the file, with the players of result 1 first.
TEST_F(RealReplayDocumentTest, EveryReplayGivesItsExpectedDocument) {
  const Json::Value expected = Expected();
  // expected.json must hold exactly one entry for each replay listed.
  ASSERT_EQ(std::size(kMatchStarts), expected.getMemberNames().size());
  for (const auto& start : kMatchStarts) {
    SCOPED_TRACE(start.replay);
    const Json::Value& want = expected[start.replay];
    ASSERT_TRUE(want.isObject());
    const std::string path = Replay(start.replay);
    std::string text;
    ASSERT_TRUE(ReplayToJson(path, &text)) << text;
    EXPECT_TRUE(IsAscii(text));
    const Json::Value doc = ParseJson(text);
    EXPECT_EQ(kDocumentKeys, doc.getMemberNames());

    EXPECT_EQ(path, doc["filename"].asString());
    EXPECT_EQ(want["mapName"].asString(), doc["mapName"].asString());
    EXPECT_EQ(want["difficulty"].asString(), doc["difficulty"].asString());
    EXPECT_EQ(want["thumbnail"].asString(), doc["thumbnail"].asString());
    EXPECT_EQ(want["blizzard_map"].asInt(), doc["blizzard_map"].asInt());
    EXPECT_EQ(want["ver"].asString(), doc["ver"].asString());
    // duration is elapsed_loops divided by 16 with truncation: for example, 1800 loops give 112.
    EXPECT_EQ(want["elapsed_loops"].asInt() / 16, doc["duration"].asInt());
    EXPECT_TRUE(doc["duration"].isInt());
    EXPECT_EQ(start.utc, doc["file_time"].asString());
    EXPECT_EQ(std::to_string(want["timezone"].asInt64()), doc["timezone"].asString());
    EXPECT_EQ(0, doc["vid"].asInt());

    const Json::Value& players = want["players"];
    ASSERT_EQ(10u, players.size());
    // The expected order puts players of result 1 first, in slot order, and then the rest, in slot
    // order. A game counts as one against computers when any player has region 0.
    std::vector<Json::ArrayIndex> order;
    for (Json::ArrayIndex i = 0; i < players.size(); ++i) {
      if (players[i]["result"].asInt() == 1) order.push_back(i);
    }
    bool computer_game = false;
    for (Json::ArrayIndex i = 0; i < players.size(); ++i) {
      if (players[i]["result"].asInt() != 1) order.push_back(i);
      computer_game = computer_game || players[i]["region"].asInt() == 0;
    }
    const Json::Value& got = doc["playes"];
    ASSERT_TRUE(got.isArray());
    ASSERT_EQ(10u, got.size());
    for (Json::ArrayIndex at = 0; at < got.size(); ++at) {
      const Json::Value& p = players[order[at]];
      const Json::Value& g = got[at];
      SCOPED_TRACE("position " + std::to_string(at));
      EXPECT_EQ(kPlayerKeys, g.getMemberNames());
      const bool computer = p["region"].asInt() == 0;
      // Players of region 0 have the prefix written here put in front of their name.
      EXPECT_EQ((computer ? "电脑" : "") + p["playerName"].asString(), g["playerName"].asString());
      for (const char* key :
           {"region", "programID", "subregion", "uid", "colorA", "colorR", "colorG", "colorB",
            "control", "team", "handicap", "observe", "result"}) {
        EXPECT_EQ(p[key].asInt(), g[key].asInt()) << key;
        EXPECT_TRUE(g[key].isInt()) << key;
      }
      EXPECT_EQ(p["workingset"].isNull() ? 0 : p["workingset"].asInt(), g["workingset"].asInt());
      EXPECT_EQ(p["race"].asString(), g["race"].asString());
      EXPECT_EQ(p["heroName"].asString(), g["heroName"].asString());
      for (const char* key : {"hero_id", "combat", "kill_times", "deaths_times"}) {
        EXPECT_EQ(0, g[key].asInt()) << key;
      }
      // Battle tags are empty in games against computers and must be present in all other games;
      // the same split decides replay_type, the length of vmd5 (empty or 32 characters) and
      // IsReplayOfType.
      if (computer_game) {
        EXPECT_EQ("", g["battleTag"].asString());
      } else {
        EXPECT_FALSE(g["battleTag"].asString().empty());
      }
    }
    EXPECT_EQ(computer_game ? 0 : 1, doc["replay_type"].asInt());
    EXPECT_EQ(computer_game ? 0u : 32u, doc["vmd5"].asString().size());

    EXPECT_EQ(computer_game, IsReplayOfType(path, 0));
    EXPECT_EQ(!computer_game, IsReplayOfType(path, 1));
  }
}

TEST_F(RealReplayDocumentTest, ANonAsciiNameIsEscapedAndComesBackWhole) {
  std::string text;
  ASSERT_TRUE(ReplayToJson(Replay("IndustrialDistrictMacPlayers1_91418.StormReplay"), &text));
  // The escape uses uppercase hex, and parsing the text back restores the UTF-8 name.
  EXPECT_NE(std::string::npos, text.find("\"playerName\": \"PipZTaich\\u00F3\""));
  bool found = false;
  const Json::Value doc = ParseJson(text);
  for (const Json::Value& player : doc["playes"]) {
    found = found || player["playerName"].asString() == "PipZTaichó";
  }
  EXPECT_TRUE(found);
}

TEST_F(RealReplayDocumentTest, TheMatchTimeIsShownInTheLocalZone) {
  const std::string path = Replay("LostCavernTeamAllLeft1.StormReplay");
  const struct {
    const char* zone;
    const char* text;
  } cases[] = {
      {"UTC0", "2023-12-20 23:53:11"},
      {"CST-8", "2023-12-21 07:53:11"},
      {"EST5", "2023-12-20 18:53:11"},
  };
  for (const auto& c : cases) {
    ScopedEnvVar zone("TZ", c.zone);
    std::string text;
    ASSERT_TRUE(ReplayToJson(path, &text));
    EXPECT_EQ(c.text, ParseJson(text)["file_time"].asString()) << c.zone;
  }
}

TEST(FileTimeTextTest, CalendarTextsAndTheImpossibleTimes) {
  const struct {
    const char* zone;
    int64_t file_time;
    const char* text;
  } cases[] = {
      {"UTC0", 0, "1601-01-01 00:00:00"},
      {"CST-8", 0, "1601-01-01 08:00:00"},
      {"UTC0", 116444736000000000, "1970-01-01 00:00:00"},
      {"UTC0", 116444736019999999, "1970-01-01 00:00:01"},  // parts of a second are cut
      {"UTC0", std::numeric_limits<int64_t>::max(), "30828-09-14 02:48:05"},
      // No calendar time: before the epoch of the format, or local time
      // falling before it.
      {"UTC0", -1, kUnknownTimeText},
      {"UTC0", std::numeric_limits<int64_t>::min(), kUnknownTimeText},
      {"EST5", 0, kUnknownTimeText},
  };
  for (const auto& c : cases) {
    ScopedEnvVar zone("TZ", c.zone);
    EXPECT_EQ(c.text, FileTimeToLocalText(c.file_time)) << c.zone << " " << c.file_time;
  }
}

// Each time takes the zone offset in force on its own date, not today's: a
// match from the other half of the daylight-saving year is not an hour off.
// The same text is the replay list's time column.
TEST(FileTimeTextTest, EachDateTakesItsOwnDaylightSavingOffset) {
  // 1705320000 is 2024-01-15 12:00 UTC, so it shows 13:00 at UTC+1. The July time is 12:00 UTC and
  // shows 14:00 at UTC+2. 1711846799 shows 01:59:59 CET, and the next second jumps to 03:00:00
  // CEST.
  const struct {
    const char* zone;
    int64_t unix_seconds;
    const char* text;
  } cases[] = {
      {"Europe/Berlin", 1705320000, "2024-01-15 13:00:00"},  // winter, UTC+1
      {"Europe/Berlin", 1721044800, "2024-07-15 14:00:00"},  // summer, UTC+2
      // The same rule without the zone database.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1705320000, "2024-01-15 13:00:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1721044800, "2024-07-15 14:00:00"},
      // Either side of the change on 2024-03-31 at 01:00 UTC.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846799, "2024-03-31 01:59:59"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1711846800, "2024-03-31 03:00:00"},
  };
  for (const auto& c : cases) {
    ScopedEnvVar zone("TZ", c.zone);
    EXPECT_EQ(c.text, FileTimeToLocalText(UnixTimeToFileTime(c.unix_seconds, 0)))
        << c.zone << " " << c.unix_seconds;
  }
}

TEST(FileTimeTextTest, PosixTimesBecomeFileTimes) {
  // The second argument is in nanoseconds and adds one unit per 100. -11644473600 seconds reaches
  // the 1601 epoch, giving 0. One second earlier, or an overflow in either direction, gives -1.
  EXPECT_EQ(116444736000000000, UnixTimeToFileTime(0, 0));
  EXPECT_EQ(116444736000000001, UnixTimeToFileTime(0, 100));
  EXPECT_EQ(0, UnixTimeToFileTime(-11644473600, 0));
  EXPECT_EQ(-1, UnixTimeToFileTime(-11644473601, 0));
  EXPECT_EQ(-1, UnixTimeToFileTime(std::numeric_limits<int64_t>::max(), 0));
  EXPECT_EQ(-1, UnixTimeToFileTime(std::numeric_limits<int64_t>::min(), 0));
}

// results needs at least kReplayPlayerSlots entries. Each name records its slot, so the output
// order can be traced back to the slot it came from.
ReplayInfo RecordWithResults(const std::vector<int>& results) {
  ReplayInfo info;
  for (size_t slot = 0; slot < kReplayPlayerSlots; ++slot) {
    info.players[slot].playerName = "slot" + std::to_string(slot);
    info.players[slot].result = results[slot];
  }
  return info;
}

TEST(ReplayDocumentTest, PlayersOfResultOneComeFirst) {
  const struct {
    std::vector<int> results;
    std::vector<int> order;
  } cases[] = {
      {{2, 2, 2, 1, 2, 2, 2, 1, 2, 2}, {3, 7, 0, 1, 2, 4, 5, 6, 8, 9}},
      {{2, 2, 2, 2, 2, 1, 1, 1, 1, 1}, {5, 6, 7, 8, 9, 0, 1, 2, 3, 4}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    const Json::Value players =
        ParseJson(ReplayDocument("/r/x.StormReplay", RecordWithResults(c.results)))["playes"];
    ASSERT_EQ(10u, players.size());
    for (Json::ArrayIndex at = 0; at < 10; ++at) {
      EXPECT_EQ("slot" + std::to_string(c.order[at]), players[at]["playerName"].asString());
    }
  }
}

TEST(ReplayDocumentTest, TheWritersFormAroundTheRecord) {
  ScopedEnvVar utc("TZ", "UTC0");
  // Every region is left at 0, so the record counts as a game against computers. That gives
  // replay_type 0, an empty vmd5 and empty battle tags in the tail.
  ReplayInfo info = RecordWithResults({1, 2, 2, 2, 2, 2, 2, 2, 2, 2});
  info.mapName = "Map \"One\"";
  info.timezone = -216000000000;
  // -5 lies before the epoch, so file_time prints the zero text shown below. The timezone is
  // printed as a quoted string, and backslashes and quotes are escaped.
  info.file_time = -5;
  info.duration = 113;
  const std::string text = ReplayDocument("C:\\R\\a.StormReplay", info);
  EXPECT_EQ(0u, text.find("{\n"
                          "   \"blizzard_map\": 0,\n"
                          "   \"difficulty\": \"\",\n"
                          "   \"duration\": 113,\n"
                          "   \"file_time\": \"0000-00-00 00:00:00\",\n"
                          "   \"filename\": \"C:\\\\R\\\\a.StormReplay\",\n"
                          "   \"mapName\": \"Map \\\"One\\\"\",\n"
                          "   \"playes\": [ {\n"
                          "      \"battleTag\": \"\",\n"))
      << text;
  const std::string tail =
      "      \"workingset\": 0\n"
      "   } ],\n"
      "   \"replay_type\": 0,\n"
      "   \"thumbnail\": \"\",\n"
      "   \"timezone\": \"-216000000000\",\n"
      "   \"ver\": \"\",\n"
      "   \"vid\": 0,\n"
      "   \"vmd5\": \"\"\n"
      "}\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;
}

class ReplayToJsonFailureTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(ReplayToJsonFailureTest, FailuresAnswerWithTheirText) {
  testing_support::WriteFile(dir_.Child("text.StormReplay"), "not an archive");
  DetailsFixture one_side;
  // With every player on result 1 the parse fails. This failure gives no text, so the caller's
  // "kept" must remain.
  for (auto& player : one_side.players) player.result = 1;
  replay_fixture::WriteReplayArchive(dir_.Child("oneside.StormReplay"),
                                     replay_fixture::HeaderValue(2, 55, 4, 91418, 1813),
                                     StandardMembers(one_side.Encode()));
  testing_support::WriteFile(dir_.Child("x"), "");
  const struct {
    const char* what;
    std::string path;
    const char* text;
  } cases[] = {
      {"nothing at the path", dir_.Child("missing.StormReplay"), "文件不存在！"},
      {"not an archive", dir_.Child("text.StormReplay"), "解析录像文件出错：2"},
      // The parse's own failure has no text: what the caller had stays.
      {"one side's results only", dir_.Child("oneside.StormReplay"), "kept"},
      // The bytes before the zero name a file that exists; the path as a
      // whole names none.
      {"a zero byte", dir_.Child("x") + std::string("\0.StormReplay", 13), "文件不存在！"},
  };
  for (const auto& c : cases) {
    std::string text = "kept";
    EXPECT_FALSE(ReplayToJson(c.path, &text)) << c.what;
    EXPECT_EQ(c.text, text) << c.what;
    EXPECT_FALSE(IsReplayOfType(c.path, 0)) << c.what;
    EXPECT_FALSE(IsReplayOfType(c.path, 1)) << c.what;
  }
}

// The page's path reaches the parse as it was sent, whatever characters it
// holds: no code page stands between them.
TEST_F(ReplayToJsonFailureTest, PathsOutsideTheChineseCodePageAreFound) {
  const std::string path = dir_.Child("리플레이 😀 ß.StormReplay");
  replay_fixture::WriteReplayArchive(path, replay_fixture::HeaderValue(2, 55, 4, 91418, 1813),
                                     StandardMembers(DetailsFixture().Encode()));
  std::string text;
  ASSERT_TRUE(ReplayToJson(path, &text)) << text;
  // The document stays ASCII even though the filename holds characters outside the code page; they
  // are written as escapes and parse back to the same path.
  EXPECT_TRUE(IsAscii(text));
  const Json::Value doc = ParseJson(text);
  EXPECT_EQ(path, doc["filename"].asString());
  EXPECT_EQ("Test Map", doc["mapName"].asString());
  EXPECT_TRUE(IsReplayOfType(path, 1));
  EXPECT_FALSE(IsReplayOfType(path, 0));
}

TEST_F(ReplayToJsonFailureTest, AGameWithComputersIsOfTypeZero) {
  DetailsFixture details;
  // A single player of region 0 is enough to make the game type 0; type 2 matches no replay.
  details.players[4].region = 0;
  const std::string path = dir_.Child("computers.StormReplay");
  replay_fixture::WriteReplayArchive(path, replay_fixture::HeaderValue(2, 55, 4, 91418, 1813),
                                     StandardMembers(details.Encode()));
  std::string text;
  ASSERT_TRUE(ReplayToJson(path, &text));
  EXPECT_EQ(0, ParseJson(text)["replay_type"].asInt());
  EXPECT_TRUE(IsReplayOfType(path, 0));
  EXPECT_FALSE(IsReplayOfType(path, 1));
  EXPECT_FALSE(IsReplayOfType(path, 2));
}

}  // namespace
