// Battle tags from the "replay.server.battlelobby" member.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/replay/battle_lobby_scan.h"
#include "tests/fuzz/battle_lobby_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplayInfo info;
  const std::string_view lobby = SplitBattleLobbyInput(data, size, &info);
  ScanBattleLobbyTags(lobby, &info);
  for (const ReplayPlayer& player : info.players) {
    // Name, '#' and digits together take at most the tag's width.
    if (!player.battleTag.empty() &&
        player.playerName.size() + 1 + player.battleTag.size() > kBattleTagWidth) {
      std::abort();
    }
    for (char c : player.battleTag) {
      if (!std::isdigit(static_cast<unsigned char>(c))) std::abort();
    }
  }
  return 0;
}
