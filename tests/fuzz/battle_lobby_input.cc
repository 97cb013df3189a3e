/*
 * Builds and splits the battle-lobby fuzzer's input. MakeBattleLobbyInput writes a count byte,
 * then length-prefixed names, then the lobby bytes. SplitBattleLobbyInput reads that layout back
 * into `info`, holding each length to what remains so that any byte string splits without reading
 * past its end.
 */
#include "tests/fuzz/battle_lobby_input.h"

#include <algorithm>

std::string_view SplitBattleLobbyInput(const uint8_t* data, size_t size, ReplayInfo* info) {
  size_t at = 0;
  const size_t names = size > 0 ? data[at++] % (kReplayPlayerSlots + 1) : 0;
  for (size_t i = 0; i < names && at < size; ++i) {
    const size_t declared = data[at++];
    // A declared length past the end keeps only the bytes left. Then at == size, so the loop stops
    // and the lobby part comes back empty.
    const size_t length = std::min(declared, size - at);
    info->players[i].playerName.assign(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  return std::string_view(reinterpret_cast<const char*>(data + at), size - at);
}

std::string MakeBattleLobbyInput(const ReplayInfo& info, const std::string& lobby) {
  std::string input(1, static_cast<char>(kReplayPlayerSlots));
  for (const ReplayPlayer& player : info.players) {
    // The length goes in one byte, so a name is cut to 255 bytes.
    const std::string name = player.playerName.substr(0, 255);
    input.push_back(static_cast<char>(name.size()));
    input += name;
  }
  return input + lobby;
}
