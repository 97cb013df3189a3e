#include "app/replay/replay_members_decoder.h"

#include "app/replay/battle_lobby_scan.h"
#include "app/replay/member_copy_file.h"
#include "app/replay/replay_details_decoder.h"
#include "foundation/zelvo/md5.h"
#include "platform/base/file_util.h"

namespace {

// The details of a game are a kilobyte or two; this leaves room for any
// map while keeping a corrupt member from being read in whole.
constexpr size_t kMaxDetailsSize = 4096000;
// The init data runs to a few hundred kilobytes and the resumable events
// to a few; the bound only stops absurd members.
constexpr size_t kMaxDigestMemberSize = 64 * 1024 * 1024;

constexpr char kComputerPrefix[] = "电脑";

struct MemberPaths {
  std::string details;
  std::string lobby;
  std::string init_data;
  std::string events;
};

// What follows the last '.' of the file name, the dot included.
std::string Extension(const std::string& path) {
  const std::string name = base::BaseName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

MemberPaths SortMembers(const std::vector<std::string>& members) {
  MemberPaths paths;
  for (const std::string& path : members) {
    const std::string extension = Extension(path);
    const std::string name = base::BaseName(path);
    if (extension == ".details") {
      paths.details = path;
    } else if (extension == ".battlelobby") {
      paths.lobby = path;
    } else if (name == "replay.initData") {
      paths.init_data = path;
    } else if (name == "replay.resumable.events") {
      paths.events = path;
    }
  }
  return paths;
}

int ResultOfRead(MemberCopyRead read) {
  switch (read) {
    case MemberCopyRead::kRead:
      return kReplayMembersDecoded;
    case MemberCopyRead::kCannotOpen:
      return kReplayMemberCopyUnreadable;
    default:
      return kReplayMemberDataInvalid;
  }
}

bool MarkComputerPlayers(ReplayInfo* info) {
  bool found = false;
  for (ReplayPlayer& player : info->players) {
    if (player.region != 0) continue;
    player.playerName = FitReplayText(kComputerPrefix + player.playerName, kPlayerNameWidth);
    found = true;
  }
  return found;
}

}  // namespace

int DecodeReplayDetailsCopy(const std::string& details_path, ReplayInfo* info,
                            bool* computer_players) {
  *computer_players = false;
  std::string details;
  const int result = ResultOfRead(ReadMemberCopy(details_path, kMaxDetailsSize, &details));
  if (result != kReplayMembersDecoded) return result;
  if (!DecodeReplayDetails(details.data(), details.size(), info)) return kReplayMemberDataInvalid;
  *computer_players = MarkComputerPlayers(info);
  info->replay_type = *computer_players ? 0 : 1;
  return kReplayMembersDecoded;
}

int DecodeHumanGameCopies(const std::vector<std::string>& members, ReplayInfo* info) {
  const MemberPaths paths = SortMembers(members);
  std::string lobby;
  int result = ResultOfRead(ReadMemberCopy(paths.lobby, kMaxBattleLobbySize, &lobby));
  if (result == kReplayMemberCopyUnreadable) return result;
  if (result != kReplayMembersDecoded) return kReplayMemberDataInvalid;
  if (!ScanBattleLobbyTags(lobby, info)) return kReplayMemberDataInvalid;

  std::string digest_input;
  std::string events;
  result = ResultOfRead(ReadMemberCopy(paths.init_data, kMaxDigestMemberSize, &digest_input));
  if (result == kReplayMembersDecoded) {
    result = ResultOfRead(ReadMemberCopy(paths.events, kMaxDigestMemberSize, &events));
  }
  if (result != kReplayMembersDecoded) return result;
  if (!digest_input.empty() && !events.empty()) {
    digest_input += events;
    info->vmd5 = zelvo::GetBufferMd5(digest_input.data(), digest_input.size());
  }
  return kReplayMembersDecoded;
}

int DecodeReplayMembers(const std::vector<std::string>& members, ReplayInfo* info) {
  const MemberPaths paths = SortMembers(members);
  // A whole set of copies is asked for here, so a missing lobby fails even a
  // game with computer players; the parse itself, whose worker copies the
  // lobby only for a game between humans, goes through the two steps.
  MemberCopyFile lobby_file;
  if (!lobby_file.Open(paths.lobby)) return kReplayMemberCopyUnreadable;
  bool computer_players = false;
  const int result = DecodeReplayDetailsCopy(paths.details, info, &computer_players);
  if (result != kReplayMembersDecoded || computer_players) return result;
  return DecodeHumanGameCopies(members, info);
}
