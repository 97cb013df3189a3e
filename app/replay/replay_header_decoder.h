// The replay header: the game writes it into the user-data block in front of
// the replay's archive, and it holds the game version and the number of
// elapsed game loops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/replay/replay_info.h"

// The user-data block at the start of a replay file, as read.
struct MpqUserData {
  static constexpr size_t kHeaderCapacity = 1024;

  bool present = false;                  // the file starts with a user-data block
  uint8_t header[kHeaderCapacity] = {};  // zero-filled beyond what was read
  uint32_t header_offset = 0;            // as stored; not used further
  uint32_t size = 0;                     // as stored; not used further
  uint32_t header_size = 0;              // user-data header bytes the block declares
  // How many of them are in `header`: never more than kHeaderCapacity, and
  // fewer when the file ends early.
  size_t header_read = 0;
};

// Reads the block from the start of `file` (at offset 0). A plain archive
// header (block type 0x1A), any other block type and a file too short for
// the block's fixed fields all leave `data` cleared.
void ReadMpqUserData(FILE* file, MpqUserData* data);

// Walks the header value (a type byte, then its encoding) and stores the
// version numbers and elapsed loops into `info`, which the game places at
// leaves 2 to 5 and 8 of the header in every build. A type byte the header
// does not use (1, 3, 8, 10 and up, and 0 except inside an optional) is
// passed over, and the walk goes on with the bytes that follow it. The walk
// stops where the data ends or cannot hold a count; what was stored until
// then stays.
void DecodeReplayHeader(const uint8_t* bytes, size_t size, ReplayInfo* info);

// How many of a file's first bytes StartsAsReplay looks at: the block's
// fixed fields and as much of the header as MpqUserData keeps.
constexpr size_t kReplayStartBytes = 16 + MpqUserData::kHeaderCapacity;

// Whether a file beginning with `start` (its first kReplayStartBytes bytes,
// or the whole file when shorter) begins as a replay does: a user-data
// block whose header decodes as far as a loop count other than 0.
bool StartsAsReplay(const std::string& start);

// Results of ReadReplayHeader.
enum ReplayHeaderResult {
  kReplayHeaderRead = 0,
  kReplayHeaderCannotOpen = 1,
  kReplayHeaderNoLoops = 4,
};

// Reads the version and elapsed loops of the replay at `path` into `info`
// and, when loops were found, sets duration (loops / 16, the game's 16 loops
// a second) and ver ("major.minor.revision.build"). A file without a
// user-data block, a header that does not decode as far as the loops, and a
// loop count of 0 all give kReplayHeaderNoLoops, leaving duration and ver.
int ReadReplayHeader(const std::string& path, ReplayInfo* info);
