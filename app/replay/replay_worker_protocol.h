// What the client and the replay worker program say to each other over the
// worker's standard input and output, one stream socket: a request names a
// replay archive and a work folder; the reply is the Windows error code of
// copying the members there (0 when every member was copied whole).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The members, in the order the worker copies them.
constexpr size_t kReplayMemberCount = 4;
extern const char* const kReplayMemberNames[kReplayMemberCount];

// The worker's file name; it sits beside the client.
constexpr char kReplayWorkerProgramName[] = "TamblinReplayWorker";

struct ReplayWorkerRequest {
  std::string archive_path;
  std::string folder;
};

enum class WorkerReceive {
  kReceived,
  kClosed,  // the other side is gone (nothing or only part of a message came)
  kTimedOut,
  kFailed,  // a read error, or a message no peer of ours sends
};

using WorkerDeadline = std::chrono::steady_clock::time_point;
constexpr WorkerDeadline kNoWorkerDeadline = WorkerDeadline::max();

// Each sends a whole message; false when the other side is gone. A gone
// peer never raises SIGPIPE. Paths holding NUL are refused, since the
// worker could only open a shorter one.
bool SendReplayWorkerRequest(int socket, const ReplayWorkerRequest& request);
bool SendReplayWorkerReply(int socket, uint32_t code);

WorkerReceive ReceiveReplayWorkerRequest(int socket, ReplayWorkerRequest* request);
WorkerReceive ReceiveReplayWorkerReply(int socket, WorkerDeadline deadline, uint32_t* code);
