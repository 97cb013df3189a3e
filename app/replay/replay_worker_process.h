// The replay worker: the program that opens replay archives for this
// process. The archive library can loop for ever, abort or read out of
// bounds on a damaged file; in a process of its own that costs one failed
// parse instead of the client.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "app/replay/replay_worker_protocol.h"

// What ExtractMembers gives when the worker gave no answer: it could not be
// started, overran the time limit or ended before answering. A Windows
// error code no extraction reports (ERROR_PROCESS_ABORTED).
constexpr uint32_t kReplayWorkerFailed = 1067;

// The time a whole extraction may take, the worker's start included; the
// largest real replay takes a few tens of milliseconds.
constexpr std::chrono::milliseconds kDefaultReplayWorkerTimeLimit{5000};

// One worker process, started on first use and kept for the next ones.
class ReplayWorkerProcess {
 public:
  ReplayWorkerProcess(std::string program, std::chrono::milliseconds time_limit);
  // Stops the worker.
  ~ReplayWorkerProcess();
  ReplayWorkerProcess(const ReplayWorkerProcess&) = delete;
  ReplayWorkerProcess& operator=(const ReplayWorkerProcess&) = delete;

  // Has the worker copy the replay members `members` holds of the archive at
  // `archive_path` into `folder` (see ExtractReplayMembers). Returns 0 when
  // all of them were copied
  // whole, the worker's Windows error code when it could not, or
  // kReplayWorkerFailed; the worker is stopped then, and the next call starts
  // another. Not for calls that overlap.
  uint32_t ExtractMembers(const std::string& archive_path, const std::string& folder,
                          ReplayMemberSet members = kAllReplayMembers);

  // The running worker's process id; 0 when none runs.
  pid_t pid() const { return pid_; }

 private:
  bool Start();
  // Kills the worker and reaps it, so that no zombie stays behind.
  void Stop();
  // Reaps a worker that ended while it waited for work.
  void ReapIfEnded();

  const std::string program_;
  const std::chrono::milliseconds time_limit_;
  pid_t pid_ = 0;
  int socket_ = -1;
};

// The process-wide worker that ParseReplay uses; calls are serialized.
uint32_t ExtractReplayMembersInWorker(const std::string& archive_path, const std::string& folder,
                                      ReplayMemberSet members);

// The worker program the process-wide worker starts: `program`, or
// kReplayWorkerProgramName beside the running program when empty. A running
// worker is stopped, so that the next extraction starts the new one.
void SetReplayWorkerProgram(const std::string& program);
void SetReplayWorkerTimeLimit(std::chrono::milliseconds time_limit);
