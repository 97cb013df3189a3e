// Decoding the member copies of one replay into its record.
#pragma once

#include <string>
#include <vector>

#include "app/replay/replay_info.h"

// Results of DecodeReplayMembers; they are ParseReplay's codes too.
enum ReplayMembersResult {
  kReplayMembersDecoded = 0,
  kReplayMemberCopyUnreadable = 3,  // a copy is missing or cannot be opened
  kReplayMemberDataInvalid = 4,     // details malformed, lobby empty, too large or unreadable
};

// Decodes the member copies named in `members` (the copies the replay
// worker made; each is recognised by its file name) into `info`:
// - the details, into the map fields and player slots;
// - computer players: every slot whose region is 0 gets "电脑" in front of
//   its name, and replay_type becomes 0; nothing more is read then;
// - otherwise replay_type becomes 1, battle tags come from the lobby, and
//   vmd5 becomes the digest of the init data directly followed by the
//   events, when neither of them is empty.
// Every member's copy must be there, the lobby's too, whatever the game.
// ParseReplay does not call it (its worker copies the lobby only for a game
// between humans, so it takes the two steps below); it decodes a whole set
// of copies at once, which is how the decoding is tested.
int DecodeReplayMembers(const std::vector<std::string>& members, ReplayInfo* info);

// The two steps of DecodeReplayMembers, for a parse that copies the other
// members only when they are read. The first decodes the details copy and
// marks computer players, setting `*computer_players`; the second does the
// rest for a game without them (the lobby, init data and events copies
// among `members`).
int DecodeReplayDetailsCopy(const std::string& details, ReplayInfo* info, bool* computer_players);
int DecodeHumanGameCopies(const std::vector<std::string>& members, ReplayInfo* info);
