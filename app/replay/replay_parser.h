// Parsing one replay file into its record.
#pragma once

#include <string>

#include "app/replay/replay_info.h"

// Results of ParseReplay.
enum ParseReplayResult {
  kReplayParsed = 0,
  kReplayFileMissing = 1,         // nothing at the path, or its header cannot be read
  kReplayArchiveUnreadable = 2,   // not an archive, or a member missing or not copied
  kReplayCopyUnreadable = 3,      // a member copy cannot be opened
  kReplayDataInvalid = 4,         // no elapsed loops, malformed details, bad lobby
  kReplayWithoutBothResults = 5,  // no slot with result 1, or none with result 2
  // The work folder cannot be made or written (no usable temporary folder,
  // a full or read-only disk): the client's failure, which says nothing of
  // the file.
  kReplayWorkFolderUnusable = 6,
  // No replay worker could be started, or one could not start its own
  // thread (a process limit reached, the worker program missing): the
  // machine's state at the time, which says nothing of the file either; a
  // later read may well succeed.
  kReplayWorkerUnavailable = 7,
};

// Parses the replay at `path` into `info`, which should be wholly clear
// (ReplayInfo()). The members the parse reads are copied into a work folder
// of the replay's own under the user's temporary folder, named after the
// replay's file name and the MD5 of its content, which is removed again when
// the parse ends, whatever its result, or when the program ends first
// (parse_work_folder.h); a parse failing once the program is ending gives
// kReplayWorkFolderUnusable. The details are copied first; the
// other members only for a game without computer players, the only one
// that reads them. The archive itself is opened by the replay worker program
// (replay_worker_process.h): one that makes it hang, overrun its time limit
// or die gives kReplayArchiveUnreadable; a worker that cannot be started
// gives kReplayWorkerUnavailable. Parses may run on several threads
// at once and go side by side; only parses that would share a work
// folder's name wait for each other: those of one file name, and those of
// two long names that are the same up to the cut (ReplayWorkFolder, below).
// A failed parse leaves `info` partly filled.
int ParseReplay(const std::string& path, ReplayInfo* info);

// The work folder ParseReplay uses for the replay at `path`: the user's
// temporary folder joined with "<file name>_<md5 of the content>" (the
// digest empty when the file cannot be read), the file name cut at a UTF-8
// character so that the whole fits in one name of the file system; empty
// without a temporary folder.
std::string ReplayWorkFolder(const std::string& path);

// Puts the text for a result code 0-4, 6 or 7 into `text` (that of 6 names
// the temporary folder, kReplayWorkFolderText and the folder; that of 7
// begins with kReplayWorkerUnavailableText); any other code leaves it as it
// was.
void GetParseReplayMessage(int code, std::string* text);

// How the text of kReplayWorkFolderUnusable begins.
extern const char kReplayWorkFolderText[];
// How the text of kReplayWorkerUnavailable begins.
extern const char kReplayWorkerUnavailableText[];
