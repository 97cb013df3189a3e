// The replay files the client could not read, remembered between starts: a
// damaged file can hold the replay worker up for its whole time limit, so
// the replay list marks the ones that failed before and the page reads them
// after the others. A file is known by its path, size and modification
// time; a file changed since (rewritten, downloaded again) is read in turn
// like any other.
//
// The list lives in "config/UnreadableReplays.txt" in the program folder,
// one file a line: size, a tab, the modification time in nanoseconds, a
// tab, the path. Any thread; calls are serialized.
#pragma once

#include <cstdint>
#include <string>

#include "app/replay/replay_file_stamp.h"

// At most this many files are remembered; beyond it the ones noted longest
// ago go first.
constexpr size_t kMaxUnreadableReplays = 1000;

// The list's file; empty when the program folder is unknown (nothing is
// then kept beyond the run).
std::string UnreadableReplaysFilePath();

// Notes how reading the replay at `path` went: a file that could not be
// read is remembered as it is now, one that could is forgotten. A path that
// names no file is forgotten.
void NoteReplayReadResult(const std::string& path, bool readable);

// NoteReplayReadResult for a parse's result (ParseReplayResult) of the
// file as `read` stamped it when the parse began: a file that changed
// meanwhile (a writer still at work) is not marked, and an older mark of it
// goes, since the failure may be of a part of the file only. Only a
// failure of the file itself marks it. A game without both a winner and a
// loser is a sound file, read in its turn at the next start. A failure of
// the client's own work folder (kReplayWorkFolderUnusable) or of its replay
// worker's start (kReplayWorkerUnavailable) tells nothing of the file and
// changes nothing.
void NoteReplayParseResult(const std::string& path, int parse_result, const ReplayFileStamp& read);

// Whether the file at `path`, as it is now, could not be read before. A
// mark of the file as it was before a change is dropped from the list.
bool ReplayFailedBefore(const std::string& path);
