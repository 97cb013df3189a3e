// Writes the fuzzers' seeds that come from real files: the replays, their
// headers and members, and small page bundles.
//
//   fuzz-seeds REPLAY_FOLDER OUTPUT_FOLDER
//
// Each fuzzer gets OUTPUT_FOLDER/<fuzzer name>/. Only the ".StormReplay"
// files directly in REPLAY_FOLDER are read: damaged ones, kept in a folder
// below it, would stop the seeding at its first run.
#include <StormLib.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/replay/replay_details_decoder.h"
#include "tests/fuzz/battle_lobby_input.h"
#include "web/pak/resource_pak_format.h"
#include "web/pak/resource_pak_writer.h"

namespace {

// Matched case-sensitively by EndsWith in main, so a name ending in ".stormreplay" is skipped.
constexpr char kReplaySuffix[] = ".StormReplay";
// The user-data block and the header value fit well within this.
constexpr size_t kHeaderSeedSize = 2048;

// The size test comes first, so the start offset given to compare cannot wrap below zero.
bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Gives nullopt only when the file cannot be opened. After a good open, it returns whatever bytes
// the stream yields.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates any earlier seed of the same name. The stream state after the write covers both a
// failed open and a failed write.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out) return true;
  std::fprintf(stderr, "fuzz-seeds: cannot write %s\n", path.c_str());
  return false;
}

// The result of mkdir is ignored so that an existing folder is reused. A folder that cannot be
// made shows up later, when WriteWholeFile cannot open its file.
std::string SeedFolder(const std::string& output, const std::string& fuzzer) {
  const std::string folder = output + "/" + fuzzer;
  mkdir(folder.c_str(), 0755);
  return folder;
}

// Sizes the buffer from SFileGetFileSize. An empty member skips the read and comes back as an
// empty string. A short or failed read gives nullopt, and the member handle is closed before
// either result.
std::optional<std::string> ReadMember(HANDLE archive, const char* name) {
  HANDLE member = nullptr;
  if (!SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &member)) return std::nullopt;
  std::string bytes(SFileGetFileSize(member, nullptr), '\0');
  DWORD read = 0;
  const bool ok = bytes.empty() || SFileReadFile(member, bytes.data(),
                                                 static_cast<DWORD>(bytes.size()), &read, nullptr);
  SFileCloseFile(member);
  if (!ok || read != bytes.size()) return std::nullopt;
  return bytes;
}

// Writes four seeds for each replay: the whole file, its first kHeaderSeedSize bytes, the details
// member, and the lobby fuzzer's input. It stops at the first failure and keeps the seeds already
// written.
bool WriteReplaySeeds(const std::string& path, const std::string& name, const std::string& output) {
  const auto replay = ReadWholeFile(path);
  if (!replay) return false;
  if (!WriteWholeFile(SeedFolder(output, "replay_parser") + "/" + name, *replay) ||
      !WriteWholeFile(SeedFolder(output, "replay_header") + "/" + name,
                      replay->substr(0, kHeaderSeedSize))) {
    return false;
  }

  HANDLE archive = nullptr;
  if (!SFileOpenArchive(path.c_str(), 0, MPQ_OPEN_READ_ONLY, &archive)) return false;
  const auto details = ReadMember(archive, "replay.details");
  const auto lobby = ReadMember(archive, "replay.server.battlelobby");
  // Closed as soon as both members have been copied out. Neither copy needs the archive after
  // this.
  SFileCloseArchive(archive);
  if (!details || !lobby) return false;

  ReplayInfo info;
  // Its result is ignored. Whatever names it stored feed the lobby seed, so that seed reads back
  // through SplitBattleLobbyInput as it would in the scan fuzzer.
  DecodeReplayDetails(details->data(), details->size(), &info);
  return WriteWholeFile(SeedFolder(output, "replay_details") + "/" + name, *details) &&
         WriteWholeFile(SeedFolder(output, "battle_lobby_scan") + "/" + name,
                        MakeBattleLobbyInput(info, *lobby));
}

// Writes two small page bundles with kResourcePakPassword, the password zip_member_reader_fuzzer
// reads them with. The second holds "img/logo.png" in lower case, while that fuzzer asks for
// "IMG/LOGO.PNG".
bool WriteBundleSeeds(const std::string& output) {
  const std::string folder = SeedFolder(output, "zip_member_reader");
  const std::vector<std::vector<PakMember>> bundles = {
      {{"index.html", "<!DOCTYPE html><title>t</title><p>page</p>\n"}},
      {{"img/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
       {"index.html", std::string(300, 'a') + "<script src=\"index.js\"></script>"},
       {"index.js", "app.call('ready');\n"}},
  };
  for (size_t i = 0; i < bundles.size(); ++i) {
    std::string error;
    const std::string path = folder + "/bundle" + std::to_string(i) + ".pak";
    if (!WriteResourcePak(path, bundles[i], kResourcePakPassword, &error)) {
      std::fprintf(stderr, "fuzz-seeds: %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Needs exactly two arguments. Anything else prints the usage line and exits with 2.
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz-seeds REPLAY_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string replays = argv[1];
  const std::string output = argv[2];
  mkdir(output.c_str(), 0755);

  DIR* listing = opendir(replays.c_str());
  if (!listing) {
    std::perror(replays.c_str());
    return 1;
  }
  int status = 0;
  // A replay that fails sets status 1, but the loop goes on, so one bad file does not stop the
  // others from being seeded.
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!EndsWith(name, kReplaySuffix)) continue;
    if (!WriteReplaySeeds(replays + "/" + name, name, output)) {
      std::fprintf(stderr, "fuzz-seeds: cannot read %s\n", name.c_str());
      status = 1;
    }
  }
  closedir(listing);
  // The bundles are written even when some replays failed. Either failure makes main return 1.
  if (!WriteBundleSeeds(output)) status = 1;
  return status;
}
