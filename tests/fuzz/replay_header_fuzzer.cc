// The user-data block and the header value in front of a replay's archive.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/replay/replay_header_decoder.h"
#include "tests/fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WriteFuzzInput("header.StormReplay", data, size);
  ReplayInfo info;
  const int result = ReadReplayHeader(path, &info);
  if (result == kReplayHeaderRead && info.elapsed_loops == 0) std::abort();
  return 0;
}
