// Builds values in the game's versioned serialisation for test fixtures:
// each function returns a whole value, its type byte first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace replay_fixture {

// The bytes of a varint: sign in bit 0, magnitude above, 7 bits a byte.
std::string VarintBytes(int64_t value);

std::string Blob(const std::string& bytes);
std::string Vint(int64_t value);
std::string Byte(uint8_t value);
std::string Dword(uint32_t value);
std::string Optional(const std::string& value);
std::string Absent();
std::string Array(const std::vector<std::string>& elements);
std::string Struct(const std::vector<std::pair<int64_t, std::string>>& fields);

// One player of a details value, with the game's field tags.
struct PlayerFixture {
  std::string name = "Player";
  int64_t region = 1;
  uint32_t program_id = 0x6F726548;  // "Hero"
  int64_t realm = 1;
  int64_t toon_id = 1000;
  std::string race = " ";
  int64_t color[4] = {0, 1, 2, 3};
  int64_t control = 2;
  int64_t team = 0;
  int64_t handicap = 100;
  int64_t observe = 0;
  int64_t result = 1;
  std::optional<int64_t> working_set = 0;
  std::string hero = "Hero";

  std::string Encode() const;
};

// A details value as recent builds write it.
struct DetailsFixture {
  DetailsFixture();  // ten players: slots 0-4 result 1, 5-9 result 2

  std::vector<PlayerFixture> players;
  std::string title = "Test Map";
  std::string difficulty = "";
  std::string thumbnail = "ReplaysPreviewImage.tga";
  uint8_t is_blizzard_map = 1;
  int64_t time_utc = 133475899911497168;
  int64_t time_local_offset = -216000000000;
  int cache_handles = 8;
  // Fields older builds wrote in the middle of the struct.
  bool old_build_fields = false;

  std::string Encode() const;
};

// A replay header value with the version and elapsed loops where the game
// puts them.
std::string HeaderValue(int64_t major, int64_t minor, int64_t revision, int64_t build,
                        int64_t elapsed_loops);

}  // namespace replay_fixture
