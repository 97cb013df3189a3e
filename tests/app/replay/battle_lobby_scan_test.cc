/*
 * Checks how ScanBattleLobbyTags fills each player's battleTag from the lobby bytes. It finds the
 * first place where the player's name is followed by '#', and takes the run of digits after it,
 * stopping at a non-digit, a NUL or the end of the data. When the name is not found, the tag is
 * left as it was. Lobbies that are empty or longer than kMaxBattleLobbySize are refused, and no
 * tag is filled.
 */
#include "app/replay/battle_lobby_scan.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(BattleLobbyScanTest, TakesTheDigitsAfterTheFirstNameAndHash) {
  // Each case presets the tag to "old", so a case can show one of two things. Either the tag is
  // kept, because the name is not found with exactly that spelling and case. Or the name is found
  // and the tag is replaced, even by an empty run of digits. The last case has a 95-byte name and
  // nine digits in the lobby, but only four digits are taken.
  const struct {
    const char* what;
    std::string name;
    std::string lobby;
    std::string expected;
  } cases[] = {
      {"digits up to a non-digit", "Xyz", "..Xyz#1234x..", "1234"},
      {"digits up to a NUL", "Xyz",
       std::string("Xyz#56\0"
                   "78",
                   9),
       "56"},
      {"digits up to the end", "Xyz", "Xyz#901", "901"},
      {"first occurrence wins", "Xyz", "Xyz#1 Xyz#2", "1"},
      {"a hash with no digits", "Xyz", "Xyz#abc", ""},
      {"name and case must match", "xyz", "Xyz#1234", "old"},
      {"not found keeps the tag", "Abc", "Xyz#1234", "old"},
      {"UTF-8 names", "PipZTaichó", "\x01PipZTaich\xC3\xB3#1288\x00", "1288"},
      {"name, hash and digits stay below 100 bytes", std::string(95, 'n'),
       std::string(95, 'n') + "#123456789", "1234"},
  };
  for (const auto& c : cases) {
    ReplayInfo info;
    info.players[0].playerName = c.name;
    info.players[0].battleTag = "old";
    // A lobby of normal size is accepted even when nothing in it matches, so the return value only
    // says whether the lobby was scanned.
    ASSERT_TRUE(ScanBattleLobbyTags(c.lobby, &info)) << c.what;
    EXPECT_EQ(c.expected, info.players[0].battleTag) << c.what;
  }
}

// Every slot up to kReplayPlayerSlots gets its own name and entry. Slot 3, for example, is named
// "P3x", its entry is "P3x#1003" followed by a NUL, and it must end up with the tag "1003".
TEST(BattleLobbyScanTest, EverySlotIsLookedUp) {
  ReplayInfo info;
  std::string lobby;
  for (size_t i = 0; i < kReplayPlayerSlots; ++i) {
    info.players[i].playerName = "P" + std::to_string(i) + "x";
    lobby += "\x05P" + std::to_string(i) + "x#" + std::to_string(1000 + i) + '\0';
  }
  ASSERT_TRUE(ScanBattleLobbyTags(lobby, &info));
  for (size_t i = 0; i < kReplayPlayerSlots; ++i) {
    EXPECT_EQ(std::to_string(1000 + i), info.players[i].battleTag);
  }
}

// A bare "#" would hand an empty slot the tag of whoever comes first.
TEST(BattleLobbyScanTest, AnEmptyNameTakesNoTag) {
  ReplayInfo info;
  info.players[0].playerName = "";
  ASSERT_TRUE(ScanBattleLobbyTags("Someone#4321", &info));
  // The tag must stay empty rather than pick up "4321".
  EXPECT_EQ("", info.players[0].battleTag);
}

TEST(BattleLobbyScanTest, RefusesEmptyAndOversizedLobbies) {
  // Both sizes are refused even though a matching "Xyz#1234" opens the data, so the size check
  // comes before any search.
  for (size_t size : {size_t{0}, kMaxBattleLobbySize + 1}) {
    ReplayInfo info;
    info.players[0].playerName = "Xyz";
    std::string lobby(size, 'a');
    if (size > 0) lobby.replace(0, 8, "Xyz#1234");
    EXPECT_FALSE(ScanBattleLobbyTags(lobby, &info)) << size;
    EXPECT_EQ("", info.players[0].battleTag) << size;
  }
  ReplayInfo info;
  info.players[0].playerName = "Xyz";
  // The largest accepted lobby has its match in its last six bytes, so the digits run right up to
  // the end of the data.
  std::string largest(kMaxBattleLobbySize, 'a');
  largest.replace(largest.size() - 6, 6, "Xyz#12");
  EXPECT_TRUE(ScanBattleLobbyTags(largest, &info));
  EXPECT_EQ("12", info.players[0].battleTag);
}

}  // namespace
