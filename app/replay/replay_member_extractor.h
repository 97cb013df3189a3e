// Copies the members a parse reads out of a replay's archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The members, in the order they are copied.
constexpr size_t kReplayMemberCount = 4;
extern const char* const kReplayMemberNames[kReplayMemberCount];

// Opens the archive at `archive_path` read-only and copies each member into
// `folder` under its member name, replacing what was there; a copy is
// created afresh, never through a link. Each output path is appended to
// `written` as soon as its creation is attempted, so the list names every
// file that may have been left behind.
//
// Returns 0 when all members were copied whole; otherwise the Windows error
// code of the step that failed (opening the archive, finding, opening or
// reading a member, creating or writing its copy), never 0.
//
// The archive library keeps one last-error value for the whole process, so
// calls must not overlap with other uses of it on other threads; ParseReplay
// runs them one at a time.
uint32_t ExtractReplayMembers(const std::string& archive_path, const std::string& folder,
                              std::vector<std::string>* written);
