/*
 * Builds encoded values byte by byte for tests. VarintBytes makes the sign-and-magnitude varint.
 * Each value helper puts its type byte before its payload, and Array and Struct append already
 * encoded values after a varint count. The fixtures compose these helpers into player, details and
 * header values under fixed field tags.
 */
#include "tests/app/replay/versioned_writer.h"

namespace replay_fixture {

std::string VarintBytes(int64_t value) {
  // Magnitude shifted left with the sign in bit 0. The magnitude is found as -(value + 1) + 1 in
  // unsigned arithmetic rather than by negating value itself. Example: -64 gives magnitude 64, raw
  // 129, bytes 0x81 0x01.
  uint64_t raw = value < 0 ? (static_cast<uint64_t>(-(value + 1)) + 1) << 1 | 1
                           : static_cast<uint64_t>(value) << 1;
  std::string bytes;
  // A do-while, so zero still writes one byte, 0x00.
  do {
    uint8_t group = raw & 0x7F;
    raw >>= 7;
    // The continuation bit is set only while more groups follow.
    if (raw != 0) group |= 0x80;
    bytes += static_cast<char>(group);
  } while (raw != 0);
  return bytes;
}

std::string Blob(const std::string& bytes) {
  // A varint byte count, then the raw bytes with no terminator.
  return std::string(1, '\x02') + VarintBytes(static_cast<int64_t>(bytes.size())) + bytes;
}

std::string Vint(int64_t value) { return std::string(1, '\x09') + VarintBytes(value); }

std::string Byte(uint8_t value) {
  // The byte follows its type byte as it is, not as a varint.
  return std::string(1, '\x06') + std::string(1, static_cast<char>(value));
}

std::string Dword(uint32_t value) {
  std::string bytes(1, '\x07');
  // Low byte first.
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string Optional(const std::string& value) { return std::string("\x04\x01", 2) + value; }

// The length of 2 keeps the zero flag byte, which a plain literal would drop.
std::string Absent() { return std::string("\x04\x00", 2); }

std::string Array(const std::vector<std::string>& elements) {
  // Elements carry no tags; each must already be a whole value with its own type byte.
  std::string bytes = std::string(1, '\x00') + VarintBytes(static_cast<int64_t>(elements.size()));
  for (const std::string& element : elements) bytes += element;
  return bytes;
}

std::string Struct(const std::vector<std::pair<int64_t, std::string>>& fields) {
  std::string bytes = std::string(1, '\x05') + VarintBytes(static_cast<int64_t>(fields.size()));
  // Tags are written in the order given, with no sorting or duplicate check.
  for (const auto& field : fields) bytes += VarintBytes(field.first) + field.second;
  return bytes;
}

std::string PlayerFixture::Encode() const {
  // The toon struct has no tag 3.
  std::string toon =
      Struct({{0, Vint(region)}, {1, Dword(program_id)}, {2, Vint(realm)}, {4, Vint(toon_id)}});
  std::string colour =
      Struct({{0, Vint(color[0])}, {1, Vint(color[1])}, {2, Vint(color[2])}, {3, Vint(color[3])}});
  // A player without working_set gets an absent optional at tag 9.
  return Struct({
      {0, Blob(name)},
      {1, toon},
      {2, Blob(race)},
      {3, colour},
      {4, Vint(control)},
      {5, Vint(team)},
      {6, Vint(handicap)},
      {7, Vint(observe)},
      {8, Vint(result)},
      {9, working_set ? Optional(Vint(*working_set)) : Absent()},
      {10, Blob(hero)},
  });
}

DetailsFixture::DetailsFixture() {
  // Player i gets name and hero suffix i, toon_id 1000 + i and working_set i; slots below 5 are
  // team 0.
  for (int i = 0; i < 10; ++i) {
    PlayerFixture player;
    player.name = "Player" + std::to_string(i);
    player.toon_id = 1000 + i;
    player.team = i < 5 ? 0 : 1;
    player.result = i < 5 ? 1 : 2;
    player.working_set = i;
    player.hero = "Hero" + std::to_string(i);
    players.push_back(player);
  }
}

std::string DetailsFixture::Encode() const {
  std::vector<std::string> list;
  for (const PlayerFixture& player : players) list.push_back(player.Encode());
  std::vector<std::string> handles;
  for (int i = 0; i < cache_handles; ++i) {
    handles.push_back(
        Blob(std::string("s2ma\0\0US", 8) + std::string(32, static_cast<char>('a' + i))));
  }
  std::vector<std::pair<int64_t, std::string>> fields = {
      {0, Optional(Array(list))},          {1, Blob(title)},           {2, Blob(difficulty)},
      {3, Struct({{0, Blob(thumbnail)}})}, {4, Byte(is_blizzard_map)}, {5, Vint(time_utc)},
      {6, Vint(time_local_offset)},
  };
  // Older builds put tags 7 and 8 here and tag 15 later; without them the tags skip those numbers.
  if (old_build_fields) {
    fields.push_back({7, Blob("A description")});
    fields.push_back({8, Blob("an/image/path.tga")});
  }
  fields.push_back({9, Blob("")});
  fields.push_back({10, Optional(Array(handles))});
  fields.push_back({11, Byte(0)});
  fields.push_back({12, Vint(2)});
  fields.push_back({13, Vint(7)});
  fields.push_back({14, Absent()});
  if (old_build_fields) fields.push_back({15, Vint(0)});
  fields.push_back({16, Optional(Byte(0))});
  return Struct(fields);
}

std::string HeaderValue(int64_t major, int64_t minor, int64_t revision, int64_t build,
                        int64_t elapsed_loops) {
  // The build number is written at both tags 4 and 5 of the version struct.
  return Struct({
      {0, Blob("Heroes of the Storm replay\x1b"
               "11")},
      {1, Struct({{0, Vint(1)},
                  {1, Vint(major)},
                  {2, Vint(minor)},
                  {3, Vint(revision)},
                  {4, Vint(build)},
                  {5, Vint(build)}})},
      {2, Vint(2)},
      {3, Vint(elapsed_loops)},
      {4, Struct({{0, Blob("")}, {1, Vint(0)}})},
      {5, Optional(Vint(0))},
  });
}

}  // namespace replay_fixture
