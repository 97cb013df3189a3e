// Copies the members a parse reads out of a replay's archive, with the
// archive library; only the worker program runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Opens the archive at `archive_path` read-only and copies each member of
// kReplayMemberNames (replay_worker_protocol.h) into `folder` under its
// member name, replacing what was there; a copy is created afresh, never
// through a link. Each output path is appended to `written` as soon as its
// creation is attempted, so the list names every file that may have been
// left behind.
//
// Returns 0 when all members were copied whole; otherwise the Windows error
// code of the step that failed (opening the archive, finding, opening or
// reading a member, creating or writing its copy), never 0.
//
// The archive library keeps one last-error value for the whole process, so
// calls must not overlap with other uses of it on other threads; the worker
// runs them one at a time.
uint32_t ExtractReplayMembers(const std::string& archive_path, const std::string& folder,
                              std::vector<std::string>* written);
