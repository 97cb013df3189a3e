#include "app/replay/battle_lobby_scan.h"

#include <string>

namespace {
// Name, '#' and digits together never go beyond this many bytes.
constexpr size_t kMaxKeyAndDigits = 100;
}  // namespace

bool ScanBattleLobbyTags(std::string_view lobby, ReplayInfo* info) {
  if (lobby.empty() || lobby.size() > kMaxBattleLobbySize) return false;
  for (ReplayPlayer& player : info->players) {
    // A bare "#" would take the digits after whatever name comes first.
    if (player.playerName.empty()) continue;
    const std::string key = player.playerName + "#";
    const size_t found = lobby.find(key);
    if (found == std::string_view::npos) continue;
    std::string digits;
    for (size_t i = found + key.size(); i < lobby.size() && lobby[i] >= '0' && lobby[i] <= '9' &&
                                        key.size() + digits.size() < kMaxKeyAndDigits;
         ++i) {
      digits += lobby[i];
    }
    player.battleTag = digits;
  }
  return true;
}
