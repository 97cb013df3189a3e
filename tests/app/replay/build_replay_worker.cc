// Test binaries sit in the build's tests/ folder, away from the replay
// worker beside the client: every parse in a binary built with this file
// goes through the worker of the same build.
#include "app/replay/replay_worker_process.h"

namespace {

[[maybe_unused]] const bool kBuildWorkerNamed = [] {
  SetReplayWorkerProgram(TAMBLIN_REPLAY_WORKER);
  return true;
}();

}  // namespace
