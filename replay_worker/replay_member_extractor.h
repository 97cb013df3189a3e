// Copies the members a parse reads out of a replay's archive, with the
// archive library; only the worker program runs it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/replay/replay_worker_protocol.h"

// Opens the archive at `archive_path` read-only and copies each member of
// kReplayMemberNames (replay_worker_protocol.h) that `members` holds into
// `folder` under its member name, replacing what was there; a copy is
// created afresh, never through a link. The members left out are not
// decompressed, but each must still be in the archive: a replay lacking one
// fails whichever part of it is asked for. Each output path is appended to `written` as soon as its
// creation is attempted, so the list names every file that may have been
// left behind.
//
// Returns 0 when all members asked for were copied whole; otherwise the Windows error
// code of the step that failed (opening the archive, finding, opening or
// reading a member, creating or writing its copy), never 0.
//
// The archive library keeps one last-error value for the whole process, so
// calls must not overlap with other uses of it on other threads; the worker
// runs them one at a time.
uint32_t ExtractReplayMembers(const std::string& archive_path, const std::string& folder,
                              ReplayMemberSet members, std::vector<std::string>* written);
