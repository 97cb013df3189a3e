// The fixed record of one parsed replay: the match description read from the
// replay header and its "replay.details" member, battle tags from the lobby
// member, and the match digest.
//
// Texts are UTF-8 here, but each keeps the width the record has always had,
// counted in UTF-16 units with one unit kept for the terminator; store texts
// through FitReplayText so that the limit holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kReplayPlayerSlots = 10;

// Widths in UTF-16 units, the terminator included.
constexpr size_t kMapNameWidth = 100;
constexpr size_t kDifficultyWidth = 20;
constexpr size_t kThumbnailWidth = 100;
constexpr size_t kPlayerNameWidth = 100;
constexpr size_t kBattleTagWidth = 100;
constexpr size_t kRaceWidth = 20;
constexpr size_t kHeroNameWidth = 100;

struct ReplayPlayer {
  std::string playerName;
  std::string battleTag;  // digits only, without the name and '#'
  int32_t region = 0;     // 0 marks a computer player
  int32_t programID = 0;  // the program id's four bytes, little-endian
  int32_t subregion = 0;
  int32_t uid = 0;  // low 32 bits of the player id
  std::string race;
  int32_t colorA = 0;
  int32_t colorR = 0;
  int32_t colorG = 0;
  int32_t colorB = 0;
  int32_t control = 0;
  int32_t team = 0;
  int32_t handicap = 0;
  int32_t observe = 0;
  int32_t result = 0;  // 1 and 2 are the two sides' outcomes
  int32_t workingset = 0;
  std::string heroName;
  int32_t hero_id = 0;
  int32_t combat = 0;
  int32_t kill_times = 0;
  int32_t deaths_times = 0;

  // Zeroes the counters a parse never sets (hero_id, combat, kill_times,
  // deaths_times); everything the replay gives stays.
  void ResetCounters();
};

struct ReplayInfo {
  std::string mapName;
  std::string difficulty;
  std::string thumbnail;
  int32_t blizzard_map = 0;
  int64_t file_time = 0;  // FILETIME of the match start: 100 ns since 1601-01-01, UTC
  int64_t timezone = 0;   // local offset of the match, in 100 ns
  std::string ver;        // "major.minor.revision.build"
  int32_t duration = 0;   // seconds
  int32_t vid = 0;
  std::string vmd5;         // 32 lower-case hexadecimal characters, or empty
  int32_t replay_type = 0;  // 0 a game with a computer player, 1 otherwise
  ReplayPlayer players[kReplayPlayerSlots];
  int32_t major = 0;
  int32_t minor = 0;
  int32_t revision = 0;
  int32_t build = 0;
  int32_t elapsed_loops = 0;

  // Clears what a parse does not always write: the per-player counters, the
  // version, loops, duration, vid and vmd5. Names, the other player fields,
  // the map fields and replay_type stay; assign ReplayInfo() for a record
  // that is wholly clear.
  void Reset();
};

// The text cut to fit a field of `width` UTF-16 units (the terminator
// included): at most width - 1 units, never half a surrogate pair.
// Ill-formed UTF-8 comes out with U+FFFD in its place.
std::string FitReplayText(const std::string& utf8, size_t width);
