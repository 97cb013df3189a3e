// Writes small replay archives for tests, and reads members of real ones.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace replay_fixture {

using Members = std::vector<std::pair<std::string, std::string>>;  // name, bytes

// The four members a parse copies, for a game between humans decoded from
// `details`.
Members StandardMembers(const std::string& details);

// Writes an archive holding `members` to `path`, preceded by a user-data
// block whose header bytes are `user_header`. Fails the test on error.
void WriteReplayArchive(const std::string& path, const std::string& user_header,
                        const Members& members);

// The same, without the user-data block (a plain archive).
void WritePlainArchive(const std::string& path, const Members& members);

// The bytes of one member of the archive at `path`; fails the test when it
// cannot be read.
std::string ReadArchiveMember(const std::string& path, const std::string& name);

}  // namespace replay_fixture
