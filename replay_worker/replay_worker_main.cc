// TamblinReplayWorker: opens replay archives for the client, which starts it
// with one end of a stream socket as its standard input and output and
// kills it when it overruns. It copies the members each request names and
// answers with the outcome, until the client closes its end.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/replay/replay_worker_protocol.h"
#include "replay_worker/replay_member_extractor.h"

namespace {

// A damaged archive can keep the main thread in the library for ever; a
// worker whose client is gone must not go on with it.
void EndWhenTheClientGoes() {
  pollfd client = {STDIN_FILENO, POLLRDHUP, 0};
  for (;;) {
    const int ready = poll(&client, 1, -1);
    if (ready > 0) _exit(0);
    if (ready < 0 && errno != EINTR) return;
  }
}

}  // namespace

int main() {
  if (isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "%s is started by the client, not by hand.\n", kReplayWorkerProgramName);
    return 2;
  }
  std::thread(EndWhenTheClientGoes).detach();
  for (;;) {
    ReplayWorkerRequest request;
    const WorkerReceive received = ReceiveReplayWorkerRequest(STDIN_FILENO, &request);
    if (received == WorkerReceive::kClosed) return 0;
    if (received != WorkerReceive::kReceived) return 1;
    std::vector<std::string> written;
    const uint32_t code =
        ExtractReplayMembers(request.archive_path, request.folder, request.members, &written);
    if (!SendReplayWorkerReply(STDOUT_FILENO, code)) return 1;
  }
}
