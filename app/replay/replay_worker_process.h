// The replay worker: the program that opens replay archives for this
// process. The archive library can loop for ever, abort or read out of
// bounds on a damaged file; in a process of its own that costs one failed
// parse instead of the client.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/replay/replay_worker_protocol.h"

// What ExtractMembers gives when the worker gave no answer: it overran a
// limit, ended before answering or was abandoned. A Windows error code no
// extraction reports (ERROR_PROCESS_ABORTED).
constexpr uint32_t kReplayWorkerFailed = 1067;
// What ExtractMembers gives when no worker could be started, or one could
// not start its own thread (kReplayWorkerCannotStartStatus): a process
// limit or a missing program, no fault of the replay. A Windows error code
// no extraction reports (ERROR_NO_PROC_SLOTS).
constexpr uint32_t kReplayWorkerNotStarted = 89;

// The processor time a whole extraction may take in the worker, its start
// included: a real replay's members take a few milliseconds. Time the
// worker spends waiting for a processor does not count, so a loaded machine
// fails no good replay, while a replay that makes the library loop holds
// its reader no longer than this.
constexpr std::chrono::milliseconds kDefaultReplayWorkerCpuLimit{150};
// The wall time an extraction may take, for a worker that hangs without
// using the processor (a file that never answers); far beyond any good
// replay's time on a loaded machine.
constexpr std::chrono::milliseconds kDefaultReplayWorkerWallLimit{60000};

// Tells extractions to give up: once it reads true, a running one stops its
// worker and fails, and later ones fail without starting any.
using ReplayAbandonFlag = std::shared_ptr<const std::atomic<bool>>;

// One worker process, started on first use and kept for the next ones.
class ReplayWorkerProcess {
 public:
  ReplayWorkerProcess(std::string program, std::chrono::milliseconds cpu_limit,
                      std::chrono::milliseconds wall_limit = kDefaultReplayWorkerWallLimit);
  // Stops the worker.
  ~ReplayWorkerProcess();
  ReplayWorkerProcess(const ReplayWorkerProcess&) = delete;
  ReplayWorkerProcess& operator=(const ReplayWorkerProcess&) = delete;

  // Has the worker copy the replay members `members` holds of the archive at
  // `archive_path` into `folder` (see ExtractReplayMembers). Returns 0 when
  // all of them were copied whole, the worker's Windows error code when it
  // could not, kReplayWorkerNotStarted or kReplayWorkerFailed; the worker is
  // stopped then, and the next call starts another. A worker that ends by a
  // signal this object did not send, without answering, has the request
  // made once more of a fresh worker: another program's kill says nothing
  // of the replay, and only a replay that ends that worker too fails.
  // `abandon` (when given) is looked at a few times a second while the
  // worker works. Not for calls that overlap.
  uint32_t ExtractMembers(const std::string& archive_path, const std::string& folder,
                          ReplayMemberSet members = kAllReplayMembers,
                          const std::atomic<bool>* abandon = nullptr);

  // The running worker's process id; 0 when none runs.
  pid_t pid() const { return pid_; }

 private:
  // How a worker that closed its socket without answering ended.
  enum class End { kOther, kSignalled, kCannotStart };

  // Starts a worker that may write beneath `work_area` only.
  bool Start(const std::string& work_area);
  // Kills the worker and reaps it, so that no zombie stays behind.
  void Stop();
  // Reaps the worker that closed its socket, and tells how it ended; one
  // that lingers is stopped (kOther).
  End AwaitEnd();
  // Sends `request` (to a new worker when none runs, or when the kept one
  // has ended) and waits for the answer; `end` tells how a worker that gave
  // none ended.
  uint32_t Exchange(const ReplayWorkerRequest& request, const std::string& work_area,
                    std::chrono::steady_clock::time_point start, const std::atomic<bool>* abandon,
                    End* end);
  // Reaps a worker that ended while it waited for work.
  void ReapIfEnded();
  // The processor time the worker has used so far; zero when it cannot be
  // read (the worker is gone, which its socket shows).
  std::chrono::nanoseconds CpuTime() const;
  // Waits for the answer to the request just sent, within the limits.
  uint32_t AwaitReply(std::chrono::steady_clock::time_point start, const std::atomic<bool>* abandon,
                      End* end);

  const std::string program_;
  const std::chrono::milliseconds cpu_limit_;
  const std::chrono::milliseconds wall_limit_;
  pid_t pid_ = 0;
  int socket_ = -1;
  // What the running worker may write beneath, and the folder it was.
  std::string work_area_;
  std::pair<dev_t, ino_t> work_area_identity_{0, 0};
};

// Extracts with one of the process-wide workers that ParseReplay uses: each
// call that overlaps another gets a worker of its own, so a replay that
// keeps one busy holds back no other; idle workers are kept for later calls.
uint32_t ExtractReplayMembersInWorker(const std::string& archive_path, const std::string& folder,
                                      ReplayMemberSet members);

// While one lives, the extractions its thread makes through
// ExtractReplayMembersInWorker (and so the parses it runs) are abandoned
// when `abandon` turns true.
class ScopedReplayAbandonFlag {
 public:
  explicit ScopedReplayAbandonFlag(ReplayAbandonFlag abandon);
  ~ScopedReplayAbandonFlag();
  ScopedReplayAbandonFlag(const ScopedReplayAbandonFlag&) = delete;
  ScopedReplayAbandonFlag& operator=(const ScopedReplayAbandonFlag&) = delete;

 private:
  ReplayAbandonFlag previous_;
};

// The worker program the process-wide workers run: `program`, or
// kReplayWorkerProgramName beside the running program when empty. Idle
// workers are stopped, and busy ones once their extraction ends, so that
// the next extraction starts the new one.
void SetReplayWorkerProgram(const std::string& program);
void SetReplayWorkerTimeLimit(std::chrono::milliseconds cpu_limit,
                              std::chrono::milliseconds wall_limit = kDefaultReplayWorkerWallLimit);
