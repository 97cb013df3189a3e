// A whole replay file, parsed as the client parses every listed replay.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/replay/replay_parser.h"
#include "app/replay/replay_worker_process.h"
#include "tests/fuzz/fuzz_input_file.h"

// The archive library runs in the worker of this build; a second is long
// for the largest real replay, and a hang costs the run no more than that.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetReplayWorkerProgram(TAMBLIN_REPLAY_WORKER);
  SetReplayWorkerTimeLimit(std::chrono::seconds(1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput("fuzz.StormReplay", data, size);
  ReplayInfo info;
  const int result = ParseReplay(path, &info);
  if (result < kReplayParsed || result > kReplayWithoutBothResults) std::abort();
  return 0;
}
