// The battle-lobby fuzzer's input: the players' names, then the lobby
// member. Shared by the fuzzer and the seed writer so that seeds made from
// real replays are read back as they were meant.
//
//   byte 0            number of names (taken modulo the slot count + 1)
//   per name          one length byte, then that many bytes
//   the rest          the lobby member
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/replay/replay_info.h"

// Fills the names of `info` from the front of the input and returns the
// lobby part. Names cut short by the end of the input keep what is there.
std::string_view SplitBattleLobbyInput(const uint8_t* data, size_t size, ReplayInfo* info);

// The input that SplitBattleLobbyInput reads back as the names of `info`
// (each cut to 255 bytes) and `lobby`.
std::string MakeBattleLobbyInput(const ReplayInfo& info, const std::string& lobby);
