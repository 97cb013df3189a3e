/*
 * Tests the replay parser against real replays from the shared folder, whose decoded fields are
 * listed in expected.json, and against synthetic archives built by the replay fixture. Each parse
 * is expected to copy the archive's members into a work folder named after the file name and the
 * MD5 of its content, decode the copies, and remove them whatever the outcome. Fixtures hold a
 * PrivateTempFolder, so checks that compare listings of TMPDIR before and after a parse see only
 * what that parse did. Other tests cover the result codes, their texts, parses on several threads,
 * and decoding member copies directly.
 */
#include "app/replay/replay_parser.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/replay/replay_members_decoder.h"
#include "app/replay/replay_worker_process.h"
#include "app/replay/user_temp_folder.h"
#include "foundation/zelvo/md5.h"
#include "platform/base/file_util.h"
#include "tests/app/replay/replay_archive_writer.h"
#include "tests/app/replay/versioned_writer.h"
#include "tests/support/json_text.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/small_file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using replay_fixture::DetailsFixture;
using replay_fixture::Members;
using replay_fixture::StandardMembers;
using testing_support::ReadFile;
using testing_support::TempDir;

// Full path of a replay in the shared test folder; real replays and the damaged ones below its
// "damaged" subfolder are found by name.
std::string Replay(const std::string& name) {
  return testing_support::SharedReplaysDir() + "/" + name;
}

// True only for exactly 32 characters, each a digit or a lowercase 'a' to 'f', which is the form a
// human game's vmd5 must take.
bool IsLowerHex32(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The parses' temporary folder, the test's own: what one test leaves
// there (on purpose or by a fault) is never what the next one finds.
class PrivateTempFolder {
 private:
  // Declared before temp_var_ so the folder exists when TMPDIR is pointed at it; destruction runs
  // in reverse, so TMPDIR is restored before the folder is removed.
  TempDir temp_;
  testing_support::ScopedEnvVar temp_var_{"TMPDIR", temp_.path()};
};

class RealReplayTest : public ::testing::Test {
 protected:
  // A JSON object keyed by replay file name, each value holding the record an independent decoder
  // read from that replay.
  static Json::Value Expected() { return testing_support::ReadJsonFile(Replay("expected.json")); }

  PrivateTempFolder temp_;
};

// Each real replay gives what an independent decoder reads from it.
TEST_F(RealReplayTest, EveryReplayGivesItsExpectedRecord) {
  const Json::Value expected = Expected();
  // Pins the number of replays so that a shortened expected.json cannot quietly pass with fewer
  // cases.
  ASSERT_EQ(9u, expected.getMemberNames().size());
  for (const std::string& name : expected.getMemberNames()) {
    SCOPED_TRACE(name);
    const Json::Value& want = expected[name];
    ReplayInfo info;
    ASSERT_EQ(kReplayParsed, ParseReplay(Replay(name), &info));
    EXPECT_EQ(want["mapName"].asString(), info.mapName);
    EXPECT_EQ(want["difficulty"].asString(), info.difficulty);
    EXPECT_EQ(want["thumbnail"].asString(), info.thumbnail);
    EXPECT_EQ(want["blizzard_map"].asInt(), info.blizzard_map);
    EXPECT_EQ(want["file_time"].asInt64(), info.file_time);
    EXPECT_EQ(want["timezone"].asInt64(), info.timezone);
    EXPECT_EQ(want["ver"].asString(), info.ver);
    EXPECT_EQ(want["elapsed_loops"].asInt(), info.elapsed_loops);
    // Duration is whole seconds at 16 loops per second, truncated: 1813 loops give 1813 / 16 =
    // 113.
    EXPECT_EQ(want["elapsed_loops"].asInt() / 16, info.duration);

    const Json::Value& players = want["players"];
    ASSERT_EQ(kReplayPlayerSlots, players.size());
    bool computer_game = false;
    // One player with region 0 makes the whole game a computer game, which changes what is
    // expected of names, tags, replay_type and vmd5.
    for (const Json::Value& p : players) computer_game = computer_game || p["region"].asInt() == 0;
    for (Json::ArrayIndex slot = 0; slot < players.size(); ++slot) {
      SCOPED_TRACE("slot " + std::to_string(slot));
      const Json::Value& p = players[slot];
      const ReplayPlayer& got = info.players[slot];
      const bool computer = p["region"].asInt() == 0;
      // Computer players' names carry a fixed prefix before the name in the details; human names
      // come through unchanged.
      EXPECT_EQ((computer ? "电脑" : "") + p["playerName"].asString(), got.playerName);
      EXPECT_EQ(p["region"].asInt(), got.region);
      EXPECT_EQ(p["programID"].asInt(), got.programID);
      EXPECT_EQ(p["subregion"].asInt(), got.subregion);
      EXPECT_EQ(p["uid"].asInt(), got.uid);
      EXPECT_EQ(p["race"].asString(), got.race);
      EXPECT_EQ(p["colorA"].asInt(), got.colorA);
      EXPECT_EQ(p["colorR"].asInt(), got.colorR);
      EXPECT_EQ(p["colorG"].asInt(), got.colorG);
      EXPECT_EQ(p["colorB"].asInt(), got.colorB);
      EXPECT_EQ(p["control"].asInt(), got.control);
      EXPECT_EQ(p["team"].asInt(), got.team);
      EXPECT_EQ(p["handicap"].asInt(), got.handicap);
      EXPECT_EQ(p["observe"].asInt(), got.observe);
      EXPECT_EQ(p["result"].asInt(), got.result);
      // An absent working-set slot leaves the cleared field.
      EXPECT_EQ(p["workingset"].isNull() ? 0 : p["workingset"].asInt(), got.workingset);
      EXPECT_EQ(p["heroName"].asString(), got.heroName);
      // The parse fills none of these four counters, so their sum is expected to be zero.
      EXPECT_EQ(0, got.hero_id + got.combat + got.kill_times + got.deaths_times);
      // Every human player's name is in the lobby with a tag after it; in a
      // game with computers the lobby is not read.
      if (computer_game) {
        EXPECT_EQ("", got.battleTag);
      } else {
        EXPECT_FALSE(got.battleTag.empty());
        // A tag is the digits after the name in the lobby; anything else in it means the lobby was
        // read at the wrong place.
        EXPECT_EQ(std::string::npos, got.battleTag.find_first_not_of("0123456789"));
      }
    }
    // replay_type is 1 only when every slot is human.
    EXPECT_EQ(computer_game ? 0 : 1, info.replay_type);
    if (computer_game) {
      // Computer games get no digest at all, so an empty vmd5 is the expected value and not a
      // failure to compute one.
      EXPECT_EQ("", info.vmd5);
    } else {
      EXPECT_TRUE(IsLowerHex32(info.vmd5)) << info.vmd5;
    }
    EXPECT_EQ(0, info.vid);
  }
}

TEST_F(RealReplayTest, BattleTagsAndDigestsOfKnownGames) {
  const struct {
    const char* replay;
    size_t slot;
    const char* name;
    const char* tag;
    const char* vmd5;
  } cases[] = {
      {"LostCavernTeamAllLeft1.StormReplay", 0, "Cyrbot", "1222",
       "627cc3cade3ea5287e3b240ca94e7e0d"},
      {"LostCavernTeamAllLeft1.StormReplay", 4, "lavakill", "1316",
       "627cc3cade3ea5287e3b240ca94e7e0d"},
      {"HanamuraSL1_89566.StormReplay", 0, "mumz0rsf", "1442", "4af9e727c9b7d7c58bc1a49b61a35841"},
      {"IndustrialDistrictMacPlayers1_91418.StormReplay", 7, "PipZTaichó", "1288", nullptr},
      {"IndustrialDistrictMacPlayers1_91418.StormReplay", 9, "lavakill", "1316", nullptr},
      {"MissingWorkSetSlotId1.StormReplay", 0, "kpaxchaos", "2991",
       "d39b9d0d0753ad17d91ac2603187f393"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replay);
    ReplayInfo info;
    ASSERT_EQ(kReplayParsed, ParseReplay(Replay(c.replay), &info));
    EXPECT_EQ(c.name, info.players[c.slot].playerName);
    EXPECT_EQ(c.tag, info.players[c.slot].battleTag);
    // A null vmd5 in the table skips the digest check for that row; the name and tag are still
    // compared.
    if (c.vmd5) {
      EXPECT_EQ(c.vmd5, info.vmd5);
    }
  }
}

// The copies are read by nothing after the parse: a library of thousands of
// replays must not leave its members in the temporary folder, whether the
// parse worked or failed. What else lies there stays.
TEST_F(RealReplayTest, NoWorkFolderOutlivesItsParse) {
  // PrivateTempFolder has set TMPDIR, so getenv cannot return null here.
  const std::string temp = getenv("TMPDIR");
  testing_support::WriteFile(temp + "/someone-elses.txt", "kept");
  ASSERT_EQ(0, mkdir((temp + "/someone-elses-folder").c_str(), 0700));
  // Taken after the planted file and folder exist, so every later comparison requires them to stay
  // and nothing new to appear.
  const std::vector<std::string> before = testing_support::FolderNames(temp);
  // The damaged ones hang or crash the worker: a short limit keeps this quick.
  SetReplayWorkerTimeLimit(std::chrono::seconds(1));
  const struct {
    std::string replay;
    bool parses;
  } cases[] = {
      {"LostCavernTeamAllLeft1.StormReplay", true},
      {"AIDragonShire1_75589.StormReplay", true},
      {"damaged/HanamuraSL1_89566-bzip2-loop.StormReplay", false},
      {"damaged/MissingWorkSetSlotId1-table-assert.StormReplay", false},
      {"damaged/CustomBattlefieldofEternity1_65006-bit-read.StormReplay", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replay);
    ReplayInfo info;
    // Only whether the parse succeeded is compared: the damaged replays may fail with different
    // codes depending on how the worker ended.
    EXPECT_EQ(c.parses, ParseReplay(Replay(c.replay), &info) == kReplayParsed);
    // Checked after every case, failures included, so a crash or a timeout of the worker must
    // still leave no work folder.
    EXPECT_FALSE(base::DirectoryExists(ReplayWorkFolder(Replay(c.replay))));
    EXPECT_EQ(before, testing_support::FolderNames(temp));
  }
  // Restores the default limit; the loop uses only EXPECT, so this line is reached even when a
  // case fails.
  SetReplayWorkerTimeLimit(kDefaultReplayWorkerCpuLimit);
  EXPECT_EQ("kept", ReadFile(temp + "/someone-elses.txt"));
}

// A temporary folder that cannot be used (missing, a file, on a read-only
// disk) is the machine's, not the replays': each still reads, in the user's
// private folder instead, and leaves nothing behind there either.
TEST_F(RealReplayTest, AnUnusableTemporaryFolderDoesNotStopAnyReplay) {
  TempDir temp;
  TempDir config;
  testing_support::ScopedEnvVar config_var("XDG_CONFIG_HOME", config.path());
  testing_support::WriteFile(temp.Child("a file"), "x");
  ASSERT_EQ(0, mkdir(temp.Child("read-only").c_str(), 0700));
  testing_support::SmallFileSystem read_only(temp.Child("read-only"),
                                             testing_support::SmallFileSystem::kReadOnly);
  const struct {
    const char* what;
    std::string tmpdir;
  } cases[] = {
      {"missing", "/nonexistent"},
      {"a file", temp.Child("a file")},
      {"on a read-only disk", temp.Child("read-only")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Mounting the read-only disk needs rights the test may lack; in that case this one case is
    // skipped and the other two still run.
    if (std::string(c.what) == "on a read-only disk" && !read_only.mounted()) continue;
    testing_support::ScopedEnvVar set("TMPDIR", c.tmpdir);
    // With TMPDIR unusable, GetUserTempFolder names the fallback folder under the user's config
    // home, which is the folder whose listing must stay the same.
    const std::string used = GetUserTempFolder();
    const std::vector<std::string> before = testing_support::FolderNames(used);
    for (const char* name :
         {"LostCavernTeamAllLeft1.StormReplay", "AIDragonShire1_75589.StormReplay"}) {
      ReplayInfo info;
      EXPECT_EQ(kReplayParsed, ParseReplay(Replay(name), &info)) << name;
    }
    EXPECT_EQ(before, testing_support::FolderNames(used));
  }
}

// The names of the folders that took a new name inside `folder` while
// `work` ran, in order: what the parse itself calls its work folder.
std::vector<std::string> FoldersRenamedInto(const std::string& folder,
                                            const std::function<void()>& work) {
  // Non-blocking, so the read loop below ends once the queued events are drained instead of
  // waiting for more.
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(fd, 0);
  // Only folders moved into the watched folder are reported, which is how a work folder appears
  // once it is ready.
  EXPECT_GE(inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_ONLYDIR), 0);
  // Events are read only after the work has finished; the kernel queues them meanwhile.
  work();
  std::vector<std::string> names;
  // Aligned for inotify_event so the casts below read properly aligned headers.
  alignas(inotify_event) char buffer[64 * 1024];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof(buffer))) > 0) {
    for (char* at = buffer; at < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && (event->mask & IN_ISDIR)) names.emplace_back(event->name);
      // Each event is a fixed header followed by len bytes of padded name, so this steps to the
      // next event in the buffer.
      at += sizeof(inotify_event) + event->len;
    }
  }
  close(fd);
  return names;
}

// The parse names its work folder "<file name>_<md5 of the content>"; a file
// name of the file system's full width is cut between two characters so that
// the folder can be made at all, and the replay still parses.
TEST_F(RealReplayTest, WorkFoldersAreNamedAfterTheReplaysNameAndContent) {
  TempDir dir;
  const std::string source = Replay("LostCavernTeamAllLeft1.StormReplay");
  std::string wide_name = "ab";
  for (int i = 0; i < 79; ++i) wide_name += "录";
  wide_name += "x.StormReplay";
  // "ab" is 2 bytes, each of the 79 characters is 3 bytes in UTF-8, and the suffix is 13 bytes: 2
  // + 237 + 13 = 252.
  ASSERT_EQ(252u, wide_name.size());
  const std::string wide = dir.Child(wide_name);
  testing_support::WriteFile(wide, ReadFile(source));
  const std::string digest = zelvo::GetFileMd5(source);
  // 222 bytes leave room for '_' and the digest: "ab" and 73 whole characters.
  std::string cut = "ab";
  for (int i = 0; i < 73; ++i) cut += "录";
  const std::string temp = getenv("TMPDIR");
  // Listed after the wide copy is written to its own folder, so only the parse can change this
  // listing.
  const std::vector<std::string> before = testing_support::FolderNames(temp);
  const struct {
    std::string path;
    std::string folder;
  } cases[] = {
      {source, "LostCavernTeamAllLeft1.StormReplay_" + digest},
      {wide, cut + "_" + digest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // The work folder's name depends on the file name and the content, not on the path: the wide
    // copy has the same digest as its source.
    EXPECT_EQ(temp + "/" + c.folder, ReplayWorkFolder(c.path));
    ReplayInfo info;
    int result = -1;
    const std::vector<std::string> renamed =
        FoldersRenamedInto(temp, [&] { result = ParseReplay(c.path, &info); });
    EXPECT_EQ(kReplayParsed, result);
    EXPECT_EQ("627cc3cade3ea5287e3b240ca94e7e0d", info.vmd5);
    // Exactly one folder is renamed in, carrying the expected name; a second rename or a different
    // name fails here.
    EXPECT_EQ(std::vector<std::string>{c.folder}, renamed);
    EXPECT_EQ(before, testing_support::FolderNames(temp));
  }
}

// Parses on several threads at once: of one file, of one file under one
// name in two folders (one work folder's name), and of other files, which
// go side by side. Each must see whole copies and give the full record.
TEST_F(RealReplayTest, ParsesOnSeveralThreadsAgree) {
  TempDir other_folder;
  const std::string hanamura = Replay("HanamuraSL1_89566.StormReplay");
  const std::string hanamura_elsewhere = other_folder.Child("HanamuraSL1_89566.StormReplay");
  testing_support::WriteFile(hanamura_elsewhere, ReadFile(hanamura));
  struct Case {
    std::string path;
    const char* vmd5;
    const char* first_tag;
  };
  // The first two rows parse one path at the same time, and the third has the same name and
  // content in another folder, so all three share one work folder name.
  const std::vector<Case> cases = {
      {hanamura, "4af9e727c9b7d7c58bc1a49b61a35841", "1442"},
      {hanamura, "4af9e727c9b7d7c58bc1a49b61a35841", "1442"},
      {hanamura_elsewhere, "4af9e727c9b7d7c58bc1a49b61a35841", "1442"},
      {Replay("LostCavernTeamAllLeft1.StormReplay"), "627cc3cade3ea5287e3b240ca94e7e0d", "1222"},
      {Replay("MissingWorkSetSlotId1.StormReplay"), "d39b9d0d0753ad17d91ac2603187f393", "2991"},
  };
  constexpr int kRounds = 3;
  // Filled with -1 so that a round that never stored a result cannot pass as kReplayParsed.
  std::vector<std::vector<int>> results(cases.size(), std::vector<int>(kRounds, -1));
  std::vector<std::vector<ReplayInfo>> infos(cases.size(), std::vector<ReplayInfo>(kRounds));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cases.size(); ++i) {
    // i is captured by value because the loop variable changes before the threads run; each thread
    // writes only its own row of results and infos.
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        results[i][round] = ParseReplay(cases[i].path, &infos[i][round]);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int round = 0; round < kRounds; ++round) {
      EXPECT_EQ(kReplayParsed, results[i][round]) << cases[i].path;
      EXPECT_EQ(cases[i].vmd5, infos[i][round].vmd5) << cases[i].path;
      EXPECT_EQ(cases[i].first_tag, infos[i][round].players[0].battleTag) << cases[i].path;
    }
  }
}

class SyntheticReplayTest : public ::testing::Test {
 protected:
  // By default the header gives version 2.55.4.91418 and 1813 elapsed loops, which the human-game
  // test reads back as "2.55.4.91418" and a duration of 113.
  std::string Write(const std::string& name, const Members& members,
                    const std::string& header = replay_fixture::HeaderValue(2, 55, 4, 91418,
                                                                            1813)) {
    const std::string path = dir_.Child(name);
    replay_fixture::WriteReplayArchive(path, header, members);
    return path;
  }
  std::string Write(const std::string& name, const DetailsFixture& details) {
    return Write(name, StandardMembers(details.Encode()));
  }

  PrivateTempFolder temp_;
  TempDir dir_;
};

TEST_F(SyntheticReplayTest, AGameBetweenHumans) {
  // The default DetailsFixture is a game between humans with a tag for slots 0 and 5 and none for
  // slot 1.
  const std::string path = Write("humans.StormReplay", DetailsFixture());
  ReplayInfo info;
  ASSERT_EQ(kReplayParsed, ParseReplay(path, &info));
  EXPECT_EQ(1, info.replay_type);
  EXPECT_EQ("Test Map", info.mapName);
  EXPECT_EQ("2.55.4.91418", info.ver);
  EXPECT_EQ(113, info.duration);
  EXPECT_EQ("1234", info.players[0].battleTag);
  EXPECT_EQ("987", info.players[5].battleTag);
  EXPECT_EQ("", info.players[1].battleTag);
  EXPECT_EQ("Player1", info.players[1].playerName);
  // The expected digest is the MD5 of these two strings joined with nothing between them, matching
  // the fixture's init data and events members.
  const std::string digest_input = "init dataevents";
  EXPECT_EQ(zelvo::GetBufferMd5(digest_input.data(), digest_input.size()), info.vmd5);
}

TEST_F(SyntheticReplayTest, AGameWithComputers) {
  DetailsFixture details;
  details.players[2].region = 0;
  // Eight players are written, so slots 8 and 9 of the parsed record are empty and must be named
  // as computers.
  details.players.resize(8);  // two empty slots count as computers too
  const std::string path = Write("computers.StormReplay", details);
  ReplayInfo info;
  ASSERT_EQ(kReplayParsed, ParseReplay(path, &info));
  EXPECT_EQ(0, info.replay_type);
  EXPECT_EQ("Player0", info.players[0].playerName);
  EXPECT_EQ("电脑Player2", info.players[2].playerName);
  EXPECT_EQ("电脑", info.players[8].playerName);
  EXPECT_EQ("电脑", info.players[9].playerName);
  for (const ReplayPlayer& player : info.players) EXPECT_EQ("", player.battleTag);
  EXPECT_EQ("", info.vmd5);
}

TEST_F(SyntheticReplayTest, AComputersPrefixKeepsTheNameWithinItsWidth) {
  DetailsFixture details;
  details.players[1].region = 0;
  details.players[1].name = std::string(99, 'n');
  ReplayInfo info;
  ASSERT_EQ(kReplayParsed, ParseReplay(Write("long.StormReplay", details), &info));
  // The prefix's two characters push out the name's last two, so the result has as many characters
  // as the 99-character name given.
  EXPECT_EQ("电脑" + std::string(97, 'n'), info.players[1].playerName);
}

TEST_F(SyntheticReplayTest, FailureCodes) {
  DetailsFixture one_side;
  // Every player gets result 1, so no one has the other side's result.
  for (auto& player : one_side.players) player.result = 1;
  Members empty_lobby = StandardMembers(DetailsFixture().Encode());
  // Member index 1 is the lobby; the order is details, lobby, init data, events, as the member
  // decoding test below also relies on.
  empty_lobby[1].second.clear();
  Members huge_lobby = StandardMembers(DetailsFixture().Encode());
  huge_lobby[1].second.assign(4096001, 'x');
  Members no_lobby = StandardMembers(DetailsFixture().Encode());
  no_lobby.erase(no_lobby.begin() + 1);
  Members no_events = StandardMembers(DetailsFixture().Encode());
  // The events member is last, so dropping the last element removes it.
  no_events.pop_back();
  // The details are cut after 200 bytes, which leaves an encoding that cannot be decoded to the
  // end.
  Members bad_details = StandardMembers(DetailsFixture().Encode().substr(0, 200));

  const struct {
    const char* what;
    std::string path;
    int result;
  } cases[] = {
      {"nothing at the path", dir_.Child("missing.StormReplay"), kReplayFileMissing},
      {"a FIFO, whose open would wait", dir_.Child("fifo.StormReplay"), kReplayFileMissing},
      {"a device", dir_.Child("zero.StormReplay"), kReplayFileMissing},
      {"a folder", dir_.Child("folder.StormReplay"), kReplayFileMissing},
      {"not an archive", dir_.Child("text.StormReplay"), kReplayArchiveUnreadable},
      {"no lobby member", Write("nolobby.StormReplay", no_lobby), kReplayArchiveUnreadable},
      {"no events member", Write("noevents.StormReplay", no_events), kReplayArchiveUnreadable},
      {"no elapsed loops",
       Write("noloops.StormReplay", StandardMembers(DetailsFixture().Encode()),
             replay_fixture::HeaderValue(2, 55, 4, 91418, 0)),
       kReplayDataInvalid},
      {"an empty lobby", Write("emptylobby.StormReplay", empty_lobby), kReplayDataInvalid},
      {"a lobby over the limit", Write("hugelobby.StormReplay", huge_lobby), kReplayDataInvalid},
      {"cut details", Write("cut.StormReplay", bad_details), kReplayDataInvalid},
      {"one side's results only", Write("oneside.StormReplay", one_side),
       kReplayWithoutBothResults},
  };
  // Made after the case table, which only holds the path; what matters is that it exists before
  // the loop parses it.
  testing_support::WriteFile(dir_.Child("text.StormReplay"), "not an archive");
  ASSERT_EQ(0, mkfifo(dir_.Child("fifo.StormReplay").c_str(), 0600));
  ASSERT_EQ(0, symlink("/dev/zero", dir_.Child("zero.StormReplay").c_str()));
  ASSERT_EQ(0, mkdir(dir_.Child("folder.StormReplay").c_str(), 0700));
  for (const auto& c : cases) {
    ReplayInfo info;
    EXPECT_EQ(c.result, ParseReplay(c.path, &info)) << c.what;
  }
}

// A temporary folder without room fails every parse, sound files too: the
// result says so and names the folder instead of calling the file damaged.
TEST_F(SyntheticReplayTest, AFullTemporaryFolderIsNoFaultOfTheReplay) {
  const std::string path = Write("humans.StormReplay", DetailsFixture());
  TempDir temp;
  testing_support::ScopedEnvVar temp_var("TMPDIR", temp.path());
  testing_support::SmallFileSystem full(temp.path(), testing_support::SmallFileSystem::kWritable,
                                        4096);
  // Mounting a small file system needs rights the test may lack; without them the case cannot be
  // built and is skipped.
  if (!full.mounted()) GTEST_SKIP() << "no rights to mount a small disk";
  // Whatever room the disk has left is taken first.
  const int filler = open(temp.Child("filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(filler, 0);
  const std::string block(1024, 'x');
  // Writes until the disk refuses, so the parse finds no room at all for its copies.
  while (write(filler, block.data(), block.size()) > 0) {
  }
  close(filler);

  ReplayInfo info;
  const int result = ParseReplay(path, &info);
  EXPECT_EQ(kReplayWorkFolderUnusable, result);
  std::string text;
  GetParseReplayMessage(result, &text);
  EXPECT_EQ("临时文件夹无法使用：" + temp.path(), text);
  // Only the filler is left: the failed parse removed whatever it managed to make.
  EXPECT_EQ((std::vector<std::string>{"filler"}), testing_support::FolderNames(temp.path()));
}

TEST_F(SyntheticReplayTest, APlainArchiveHasNoLoops) {
  const std::string path = dir_.Child("plain.StormReplay");
  // Written without the header that WriteReplayArchive adds, so the parse finds no loop count and
  // rejects the data.
  replay_fixture::WritePlainArchive(path, StandardMembers(DetailsFixture().Encode()));
  ReplayInfo info;
  EXPECT_EQ(kReplayDataInvalid, ParseReplay(path, &info));
}

// Every outcome, failures included, leaves the temporary folder as it was.
TEST_F(SyntheticReplayTest, NoFailureLeavesAWorkFolder) {
  const std::string temp = getenv("TMPDIR");
  const std::vector<std::string> before = testing_support::FolderNames(temp);
  // The failing inputs are the same kinds as in FailureCodes, so every one must fail and the
  // TMPDIR listing must not change.
  Members bad_details = StandardMembers(DetailsFixture().Encode().substr(0, 200));
  Members no_events = StandardMembers(DetailsFixture().Encode());
  no_events.pop_back();
  DetailsFixture one_side;
  for (auto& player : one_side.players) player.result = 1;
  testing_support::WriteFile(dir_.Child("text.StormReplay"), "not an archive");
  for (const std::string& path :
       {dir_.Child("missing.StormReplay"), dir_.Child("text.StormReplay"),
        Write("cut.StormReplay", bad_details), Write("noevents.StormReplay", no_events),
        Write("oneside.StormReplay", one_side)}) {
    ReplayInfo info;
    EXPECT_NE(kReplayParsed, ParseReplay(path, &info)) << path;
    EXPECT_EQ(before, testing_support::FolderNames(temp)) << path;
  }
}

// Only the worker's copies go: a work folder that holds anything else stays.
TEST_F(SyntheticReplayTest, AWorkFolderHoldingOtherFilesKeepsThem) {
  const std::string path = Write("humans.StormReplay", DetailsFixture());
  const std::string folder = ReplayWorkFolder(path);
  // The work folder is made in advance, so the parse finds it already present with a file of
  // someone else's in it.
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  testing_support::WriteFile(folder + "/notes.txt", "mine");
  ReplayInfo info;
  ASSERT_EQ(kReplayParsed, ParseReplay(path, &info));
  EXPECT_EQ(std::vector<std::string>{"notes.txt"}, testing_support::FolderNames(folder));
}

// A link in the work folder's place is never written through: the copies
// are made and removed elsewhere, and the link and its target stay as they
// were.
TEST_F(SyntheticReplayTest, ALinkInTheWorkFoldersPlaceIsLeftAlone) {
  const std::string path = Write("linked.StormReplay", DetailsFixture());
  TempDir target;
  const std::string folder = ReplayWorkFolder(path);
  // The link sits exactly where the parse would make its work folder; its target must stay empty
  // throughout.
  ASSERT_EQ(0, symlink(target.path().c_str(), folder.c_str()));
  const std::vector<std::string> before =
      testing_support::FolderNames(folder.substr(0, folder.rfind('/')));
  ReplayInfo info;
  ASSERT_EQ(kReplayParsed, ParseReplay(path, &info));
  EXPECT_TRUE(testing_support::FolderNames(target.path()).empty());
  EXPECT_EQ(before, testing_support::FolderNames(folder.substr(0, folder.rfind('/'))));
  // Zeroed, with one byte kept out of the read, so readlink's result is always NUL-terminated.
  char link[4096] = {};
  ASSERT_GT(readlink(folder.c_str(), link, sizeof(link) - 1), 0);
  EXPECT_EQ(target.path(), link);
}

TEST_F(SyntheticReplayTest, WorkFoldersFollowNameAndContent) {
  DetailsFixture other;
  other.title = "Other Map";
  TempDir elsewhere;
  const std::string a = Write("same.StormReplay", DetailsFixture());
  const std::string b = elsewhere.Child("same.StormReplay");
  replay_fixture::WriteReplayArchive(b, replay_fixture::HeaderValue(2, 55, 4, 91418, 1813),
                                     StandardMembers(other.Encode()));
  const std::string c = dir_.Child("copy.StormReplay");
  testing_support::WriteFile(c, ReadFile(a));

  // Same file name but different content gives a different digest and so a different folder.
  EXPECT_NE(ReplayWorkFolder(a), ReplayWorkFolder(b));
  // Same content under another name gives a different folder too: the name is part of it.
  EXPECT_NE(ReplayWorkFolder(a), ReplayWorkFolder(c));
}

TEST_F(SyntheticReplayTest, AnEmptyInitDataLeavesTheDigestEmpty) {
  Members members = StandardMembers(DetailsFixture().Encode());
  // Member index 2 is the init data; with it empty the digest is left empty, while the lobby's
  // tags are still read.
  members[2].second.clear();
  ReplayInfo info;
  EXPECT_EQ(kReplayParsed, ParseReplay(Write("noinit.StormReplay", members), &info));
  EXPECT_EQ("", info.vmd5);
  EXPECT_EQ("1234", info.players[0].battleTag);
}

class DecodeReplayMembersTest : public ::testing::Test {
 protected:
  // Writes each standard member to its own file named after the member, in the order details,
  // lobby, init data, events.
  void SetUp() override {
    for (const auto& member : StandardMembers(DetailsFixture().Encode())) {
      paths_.push_back(dir_.Child(member.first));
      testing_support::WriteFile(paths_.back(), member.second);
    }
  }
  TempDir dir_;
  std::vector<std::string> paths_;
};

TEST_F(DecodeReplayMembersTest, MembersAreKnownByTheirNamesInAnyOrder) {
  // Reversed order still decodes, so each copy is recognised by its file name rather than its
  // position.
  std::vector<std::string> reversed(paths_.rbegin(), paths_.rend());
  ReplayInfo info;
  EXPECT_EQ(kReplayMembersDecoded, DecodeReplayMembers(reversed, &info));
  EXPECT_EQ("1234", info.players[0].battleTag);
  EXPECT_EQ(32u, info.vmd5.size());
}

TEST_F(DecodeReplayMembersTest, CopiesThatCannotBeOpenedGiveThree) {
  const struct {
    const char* what;
    size_t drop;
  } cases[] = {{"details", 0}, {"lobby", 1}, {"init data", 2}, {"events", 3}};
  for (const auto& c : cases) {
    std::vector<std::string> paths = paths_;
    // The cast converts the size_t index to a signed type for iterator arithmetic; each case drops
    // exactly one member's copy.
    paths.erase(paths.begin() + static_cast<long>(c.drop));
    ReplayInfo info;
    EXPECT_EQ(kReplayMemberCopyUnreadable, DecodeReplayMembers(paths, &info)) << c.what;
  }
  std::vector<std::string> paths = paths_;
  // A folder in the details' place can be opened as a path but not read as a member, and gives the
  // same code as a missing copy.
  paths[0] = dir_.path();  // a folder where the details should be
  ReplayInfo info;
  EXPECT_EQ(kReplayMemberCopyUnreadable, DecodeReplayMembers(paths, &info));
}

// Codes 0 and 1 have their own texts, 2 to 4 share one text ending in the code, and other codes
// outside the named ones leave the string as it was.
TEST(ParseReplayMessageTest, TextsOfTheResultCodes) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "解析录像成功！"},
      {1, "文件不存在！"},
      {2, "解析录像文件出错：2"},
      {3, "解析录像文件出错：3"},
      {4, "解析录像文件出错：4"},
      {5, "unchanged"},
      {-1, "unchanged"},
      {8, "unchanged"},
      // No worker could be started: the file is not blamed, and will be read again.
      {kReplayWorkerUnavailable, "录像读取程序无法启动，稍后会再次读取"},
  };
  for (const auto& c : cases) {
    std::string text = "unchanged";
    GetParseReplayMessage(c.code, &text);
    EXPECT_EQ(c.text, text) << c.code;
  }
  // The client's own folder is named, the file is not blamed.
  TempDir temp;
  // The message names the folder TMPDIR points at, so setting it makes the expected text known.
  testing_support::ScopedEnvVar temp_var("TMPDIR", temp.path());
  std::string text;
  GetParseReplayMessage(kReplayWorkFolderUnusable, &text);
  EXPECT_EQ("临时文件夹无法使用：" + temp.path(), text);
}

}  // namespace
