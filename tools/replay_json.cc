// replay-json: a developer's look at what the client makes of replay files.
// For each path given it prints the parse result code and, for a parsed
// replay, the replay document the page would receive; otherwise the result's
// text.
//
//   replay-json FILE.StormReplay...
#include <cstdio>
#include <string>

#include "app/replay/replay_document.h"
#include "app/replay/replay_parser.h"
#include "app/replay/replay_worker_process.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.StormReplay...\n", argv[0]);
    return 2;
  }
  SetReplayWorkerProgram(TAMBLIN_REPLAY_WORKER);
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string path = argv[i];
    ReplayInfo info;
    const int result = ParseReplay(path, &info);
    std::printf("%s: %d\n", path.c_str(), result);
    if (result == kReplayParsed) {
      std::fputs(ReplayDocument(path, info).c_str(), stdout);
    } else {
      std::string text;
      GetParseReplayMessage(result, &text);
      std::printf("%s\n", text.c_str());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
