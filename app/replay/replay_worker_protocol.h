// What the client and the replay worker program say to each other over the
// worker's standard input and output, one stream socket: a request names a
// replay archive, a work folder and which members to copy there; the reply
// is the Windows error code of copying them (0 when every one asked for was
// copied whole).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// The members, in the order the worker copies them.
constexpr size_t kReplayMemberCount = 4;
extern const char* const kReplayMemberNames[kReplayMemberCount];

// Sets of members, one bit per index into kReplayMemberNames.
using ReplayMemberSet = uint32_t;
constexpr ReplayMemberSet kReplayDetailsMember = 1u << 0;
constexpr ReplayMemberSet kAllReplayMembers = (1u << kReplayMemberCount) - 1;
// What a game without computer players reads besides its details.
constexpr ReplayMemberSet kHumanGameMembers = kAllReplayMembers & ~kReplayDetailsMember;

// The worker's file name; it sits beside the client.
constexpr char kReplayWorkerProgramName[] = "TamblinReplayWorker";

// The worker's exit status when it could not start a thread of its own (a
// process limit reached): the machine's state, not the replay's, so the
// client reads the replay again later instead of blaming the file.
constexpr int kReplayWorkerCannotStartStatus = 75;

struct ReplayWorkerRequest {
  std::string archive_path;
  std::string folder;
  ReplayMemberSet members = kAllReplayMembers;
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
// worker could only open a shorter one; so is an empty set of members or
// one naming members that do not exist.
bool SendReplayWorkerRequest(int socket, const ReplayWorkerRequest& request);
bool SendReplayWorkerReply(int socket, uint32_t code);

WorkerReceive ReceiveReplayWorkerRequest(int socket, ReplayWorkerRequest* request);
WorkerReceive ReceiveReplayWorkerReply(int socket, WorkerDeadline deadline, uint32_t* code);
