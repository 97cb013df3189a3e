// TamblinReplayWorker: opens replay archives for the client, which starts it
// with one end of a stream socket as its standard input and output, and the
// folder its work folders are made in as its one argument, and kills it
// when it overruns. It confines itself to what copying needs, then copies
// the members each request names and answers with the outcome, until the
// client closes its end.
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
#include "platform/base/file_util.h"
#include "replay_worker/replay_member_extractor.h"
#include "replay_worker/worker_sandbox.h"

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

// Answers requests until the client closes its end (0) or the channel
// fails (1).
int ServeRequests(int channel) {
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

}  // namespace

int main(int argc, char** argv) {
  if (isatty(STDIN_FILENO) || argc != 2 || !base::IsAbsolutePath(argv[1])) {
    std::fprintf(stderr, "%s is started by the client, not by hand.\n", kReplayWorkerProgramName);
    return 2;
  }
  const int channel = TakeChannel();
  if (channel < 0) {
    std::perror(kReplayWorkerProgramName);
    return 1;
  }
  // Before anything from the client is read, and before the thread below
  // starts, so that it is confined too. A confinement the kernel offers but
  // that cannot be put in place now (short of memory, say) is the machine's
  // failure, not the replay's: the worker reads nothing and says so by its
  // status, as when its thread cannot start.
  std::string failure;
  if (!EnterWorkerSandbox(argv[1], &failure)) {
    std::fprintf(stderr, "%s: cannot confine itself: %s\n", kReplayWorkerProgramName,
                 failure.c_str());
    _exit(kReplayWorkerCannotStartStatus);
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
  // Ends as the thread above does, without the exit handlers: a sanitizer's
  // leak check at exit needs a process of its own, which the filter refuses.
  _exit(ServeRequests(channel));
}
