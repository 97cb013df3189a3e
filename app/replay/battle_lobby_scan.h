// Battle tags from the "replay.server.battlelobby" member, where each
// player's name is followed by '#' and the digits of the player's tag.
#pragma once

#include <cstddef>
#include <string_view>

#include "app/replay/replay_info.h"

// The largest lobby member that is read.
constexpr size_t kMaxBattleLobbySize = 4096000;

// For each slot with a name, finds the first "name#" in the lobby bytes and
// stores the decimal digits that follow it as the slot's battleTag (never so
// many that name, '#' and digits go beyond 100 bytes). A name that is not found,
// and an empty name, leave battleTag as it was. Returns false, and changes
// nothing, for an empty lobby or one above kMaxBattleLobbySize bytes.
bool ScanBattleLobbyTags(std::string_view lobby, ReplayInfo* info);
