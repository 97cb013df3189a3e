// The "replay.details" member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/replay/replay_details_decoder.h"

namespace {

// Every text the decoder stores must already fit its field.
void CheckFits(const std::string& text, size_t width) {
  // A text that already fits must come back unchanged. Any change means the decoder stored a text
  // that FitReplayText would still cut or alter.
  if (FitReplayText(text, width) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReplayInfo info;
  // Its result is ignored, so fields left after a partial or failed decode are checked too.
  DecodeReplayDetails(data, size, &info);
  CheckFits(info.mapName, kMapNameWidth);
  CheckFits(info.difficulty, kDifficultyWidth);
  CheckFits(info.thumbnail, kThumbnailWidth);
  for (const ReplayPlayer& player : info.players) {
    CheckFits(player.playerName, kPlayerNameWidth);
    CheckFits(player.race, kRaceWidth);
    CheckFits(player.heroName, kHeroNameWidth);
  }
  return 0;
}
