// TamblinReplayWorker: opens replay archives for the client, which starts it
// with one end of a stream socket as its standard input and output and
// kills it when it overruns. It copies the members each request names and
// answers with the outcome, until the client closes its end.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/replay/replay_worker_protocol.h"
#include "replay_worker/replay_member_extractor.h"

namespace {

// A damaged archive can keep the main thread in the library for ever; a
// worker whose client is gone must not go on with it.
void EndWhenTheClientGoes(int channel) {
  pollfd client = {channel, POLLRDHUP, 0};
  for (;;) {
    const int ready = poll(&client, 1, -1);
    if (ready > 0) _exit(0);
    if (ready < 0 && errno != EINTR) return;
  }
}

// Puts /dev/null on `fd` unless something is open there. The archive
// library closes descriptor 0 whenever one of its opens fails, whatever
// stands there; whatever the next open gets would stand there then.
bool FillDescriptor(int fd) {
  if (fcntl(fd, F_GETFD) >= 0) return true;
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) return false;
  if (null == fd) return true;
  const bool moved = dup2(null, fd) == fd;
  close(null);
  return moved;
}

// Moves the client's socket from the standard input and output to a
// descriptor of its own, /dev/null taking its places: nothing the archive
// library closes or prints can reach the channel. -1 when it cannot.
int TakeChannel() {
  const int channel = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (channel < 0) return -1;
  if (close(STDIN_FILENO) != 0 || close(STDOUT_FILENO) != 0 || !FillDescriptor(STDIN_FILENO) ||
      !FillDescriptor(STDOUT_FILENO)) {
    return -1;
  }
  return channel;
}

}  // namespace

int main() {
  if (isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "%s is started by the client, not by hand.\n", kReplayWorkerProgramName);
    return 2;
  }
  const int channel = TakeChannel();
  if (channel < 0) {
    std::perror(kReplayWorkerProgramName);
    return 1;
  }
  // Without this thread a worker whose client went would loop on; unable
  // to start it, the worker reads nothing and says why by its status.
  try {
    std::thread(EndWhenTheClientGoes, channel).detach();
  } catch (const std::system_error&) {
    // At once: nothing is to be flushed, and a leak check at exit would
    // need a thread of its own.
    _exit(kReplayWorkerCannotStartStatus);
  }
  for (;;) {
    ReplayWorkerRequest request;
    const WorkerReceive received = ReceiveReplayWorkerRequest(channel, &request);
    if (received == WorkerReceive::kClosed) return 0;
    if (received != WorkerReceive::kReceived) return 1;
    std::vector<std::string> written;
    const uint32_t code =
        ExtractReplayMembers(request.archive_path, request.folder, request.members, &written);
    // Before anything else can open a file and be handed descriptor 0.
    if (!FillDescriptor(STDIN_FILENO)) return 1;
    if (!SendReplayWorkerReply(channel, code)) return 1;
  }
}
