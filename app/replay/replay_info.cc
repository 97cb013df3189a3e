#include "app/replay/replay_info.h"

#include "foundation/text_encoding.h"

void ReplayPlayer::ResetCounters() {
  hero_id = 0;
  combat = 0;
  kill_times = 0;
  deaths_times = 0;
}

void ReplayInfo::Reset() {
  for (ReplayPlayer& player : players) player.ResetCounters();
  major = 0;
  minor = 0;
  revision = 0;
  build = 0;
  elapsed_loops = 0;
  ver.clear();
  duration = 0;
  vid = 0;
  vmd5.clear();
}

std::string FitReplayText(const std::string& utf8, size_t width) {
  const size_t limit = width == 0 ? 0 : width - 1;
  // Most texts are short ASCII, which needs no conversion at all.
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii && utf8.size() <= limit) return utf8;

  std::u16string units = Utf8ToUtf16(utf8);
  if (units.size() > limit) {
    size_t keep = limit;
    // Cutting between the halves of a pair would leave a lone surrogate,
    // which has no UTF-8 form.
    if (keep > 0 && units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
    units.resize(keep);
  }
  return Utf16ToUtf8(units);
}
