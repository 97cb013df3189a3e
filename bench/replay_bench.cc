// The cost of reading replays: the header and details decode alone (from
// memory), and a whole parse (through the replay worker) next to the
// archive library on its own in this process, extracting the same four
// members and, as the floor, only reading them into memory, on every shared
// replay. The run ends with the whole parse's time over the floor's, and
// over extracting the four members to files, on the games between humans
// (the only ones whose parse reads all four).
//
// The parses write their work folders under a private temporary folder,
// removed at exit; TAMBLIN_REPLAYS_DIR may point at another replay folder.
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/replay/replay_details_decoder.h"
#include "app/replay/replay_header_decoder.h"
#include "app/replay/replay_parser.h"
#include "app/replay/replay_worker_process.h"
#include "app/replay/replay_worker_protocol.h"

#include <StormLib.h>

namespace {

// Everything about one replay loaded before the benchmarks run: the user data from the file's
// head, the raw details member, and whether any player is a computer.
struct BenchReplay {
  std::string name;
  std::string path;
  MpqUserData user_data;
  std::string details;
  bool computer_players = false;
};

std::vector<BenchReplay>& Replays() {
  static std::vector<BenchReplay> replays;
  return replays;
}

std::string& ExtractionFolder() {
  static std::string folder;
  return folder;
}

// Reads in 64 KiB blocks until a read fails or returns nothing, keeping the bytes of a final short
// read. A member that cannot be opened gives an empty string.
std::string ReadMember(HANDLE archive, const char* name) {
  std::string bytes;
  HANDLE file = nullptr;
  if (!SFileOpenFileEx(archive, name, SFILE_OPEN_FROM_MPQ, &file)) return bytes;
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    const bool ok = SFileReadFile(file, buffer, sizeof(buffer), &read, nullptr);
    bytes.append(buffer, read);
    if (!ok || read == 0) break;
  }
  SFileCloseFile(file);
  return bytes;
}

// True only when user data was found and the details member is non-empty. The decode's result is
// not checked: computer_players comes from whatever players were decoded.
bool LoadReplay(const std::string& folder, const std::string& name, BenchReplay* replay) {
  replay->name = name;
  replay->path = folder + "/" + name;
  FILE* file = fopen(replay->path.c_str(), "rb");
  if (!file) return false;
  ReadMpqUserData(file, &replay->user_data);
  fclose(file);
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(replay->path.c_str(), 0, MPQ_OPEN_READ_ONLY, &archive)) return false;
  replay->details = ReadMember(archive, "replay.details");
  SFileCloseArchive(archive);
  ReplayInfo info;
  DecodeReplayDetails(replay->details.data(), replay->details.size(), &info);
  for (const ReplayPlayer& player : info.players) {
    // A player with region 0 counts as a computer; one such player marks the whole replay.
    replay->computer_players = replay->computer_players || player.region == 0;
  }
  return replay->user_data.present && !replay->details.empty();
}

void LoadReplays() {
  const char* dir_override = getenv("TAMBLIN_REPLAYS_DIR");
  // The environment variable overrides the folder fixed at build time.
  const std::string folder = dir_override ? dir_override : TAMBLIN_REPLAYS_DIR;
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const std::string extension = ".StormReplay";
      // The name must be longer than the extension, so a file called only ".StormReplay" is
      // skipped.
      if (name.size() > extension.size() &&
          name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
        names.push_back(name);
      }
    }
    closedir(dir);
  }
  // Sorting keeps each per-replay index tied to the same file from run to run while the folder is
  // unchanged.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    BenchReplay replay;
    if (LoadReplay(folder, name, &replay)) {
      Replays().push_back(std::move(replay));
    } else {
      fprintf(stderr, "skipped %s: cannot be read\n", name.c_str());
    }
  }
}

const BenchReplay& ReplayOf(const benchmark::State& state) {
  // range(0) indexes Replays(); Register gives one argument per loaded replay.
  return Replays()[static_cast<size_t>(state.range(0))];
}

void DecodeHeaderAndDetails(const BenchReplay& replay) {
  ReplayInfo info;
  // header_read is the count of header bytes that were actually read.
  DecodeReplayHeader(replay.user_data.header, replay.user_data.header_read, &info);
  const bool decoded = DecodeReplayDetails(replay.details.data(), replay.details.size(), &info);
  benchmark::DoNotOptimize(decoded);
  benchmark::DoNotOptimize(info);
}

void ParseWhole(const BenchReplay& replay) {
  ReplayInfo info;
  const int result = ParseReplay(replay.path, &info);
  // A failed parse is reported but still timed.
  if (result != 0) fprintf(stderr, "%s: parse gave %d\n", replay.name.c_str(), result);
  benchmark::DoNotOptimize(info);
}

void ExtractWithStormLibAlone(const BenchReplay& replay) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(replay.path.c_str(), 0, MPQ_OPEN_READ_ONLY, &archive)) return;
  for (const char* name : kReplayMemberNames) {
    const std::string target = ExtractionFolder() + "/" + name;
    // Every replay's members go to the same paths in the one extraction folder.
    SFileExtractFile(archive, name, target.c_str(), SFILE_OPEN_FROM_MPQ);
  }
  SFileCloseArchive(archive);
}

// The library's reads alone, into memory: the floor under any extraction.
void ReadWithStormLibAlone(const BenchReplay& replay) {
  HANDLE archive = nullptr;
  if (!SFileOpenArchive(replay.path.c_str(), 0, MPQ_OPEN_READ_ONLY, &archive)) return;
  for (const char* name : kReplayMemberNames) benchmark::DoNotOptimize(ReadMember(archive, name));
  SFileCloseArchive(archive);
}

constexpr char kWholeParse[] = "ParseReplay/all";
constexpr char kFloor[] = "StormLibReadFourMembers/all";
constexpr char kHumanParse[] = "ParseReplay/humans";
constexpr char kHumanExtraction[] = "StormLibExtractFourMembers/humans";

// The function pointer picks the work, so each template instance is its own benchmark function.
template <void (*Work)(const BenchReplay&)>
void PerReplay(benchmark::State& state) {
  const BenchReplay& replay = ReplayOf(state);
  state.SetLabel(replay.name);
  for (auto _ : state) Work(replay);
}

template <void (*Work)(const BenchReplay&)>
void AllReplays(benchmark::State& state) {
  for (auto _ : state) {
    for (const BenchReplay& replay : Replays()) Work(replay);
  }
  state.counters["replays"] = static_cast<double>(Replays().size());
}

template <void (*Work)(const BenchReplay&)>
void HumanGames(benchmark::State& state) {
  size_t count = 0;
  for (auto _ : state) {
    // Reset for each iteration, so the counter reports the replays of a single pass.
    count = 0;
    for (const BenchReplay& replay : Replays()) {
      // Games with any computer player are skipped.
      if (replay.computer_players) continue;
      Work(replay);
      ++count;
    }
  }
  state.counters["replays"] = static_cast<double>(count);
}

void Register() {
  // Register must run after LoadReplays, or no per-replay arguments exist; main also calls it
  // before Initialize.
  const auto per_replay = [](benchmark::internal::Benchmark* b) {
    for (size_t i = 0; i < Replays().size(); ++i) b->Arg(static_cast<int64_t>(i));
  };
  benchmark::RegisterBenchmark("DecodeHeaderAndDetails", PerReplay<DecodeHeaderAndDetails>)
      ->Apply(per_replay)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ParseReplay", PerReplay<ParseWhole>)
      ->Apply(per_replay)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StormLibExtractFourMembers", PerReplay<ExtractWithStormLibAlone>)
      ->Apply(per_replay)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StormLibReadFourMembers", PerReplay<ReadWithStormLibAlone>)
      ->Apply(per_replay)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DecodeHeaderAndDetails/all", AllReplays<DecodeHeaderAndDetails>)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark(kWholeParse, AllReplays<ParseWhole>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StormLibExtractFourMembers/all",
                               AllReplays<ExtractWithStormLibAlone>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kFloor, AllReplays<ReadWithStormLibAlone>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kHumanParse, HumanGames<ParseWhole>)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kHumanExtraction, HumanGames<ExtractWithStormLibAlone>)
      ->Unit(benchmark::kMillisecond);
}

// The console report, keeping the times the ratio is made of.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Keeps each run's real time in its own unit, milliseconds for the four ratio benchmarks; a
    // later run of the same name overwrites an earlier one.
    for (const Run& run : runs) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }

  // From the medians when the run was repeated.
  void PrintRatios() const {
    PrintRatio(kWholeParse, kFloor);
    PrintRatio(kHumanParse, kHumanExtraction);
  }

 private:
  // Prints only when both times are known and positive: 120 ms over a floor of 40 ms prints 3.00.
  void PrintRatio(const char* measured, const char* floor_name) const {
    const double time = TimeOf(measured);
    const double floor = TimeOf(floor_name);
    if (time <= 0 || floor <= 0) return;
    printf("%s / %s: %.3f ms / %.3f ms = %.2f\n", measured, floor_name, time, floor, time / floor);
  }

  double TimeOf(const std::string& name) const {
    // With repetitions, the "_median" aggregate is preferred; otherwise the plain run name is
    // used.
    for (const std::string& key : {name + "_median", name}) {
      const auto found = times_.find(key);
      if (found != times_.end()) return found->second;
    }
    return 0;
  }

  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  // Work folders go to a private folder of this run, not the user's own.
  const char* base = getenv("TMPDIR");
  // Only an absolute TMPDIR is used; anything else falls back to /tmp.
  std::string root = std::string(base && base[0] == '/' ? base : "/tmp") + "/replay-bench-XXXXXX";
  if (!mkdtemp(root.data())) {
    perror("mkdtemp");
    return 1;
  }
  // For the rest of the process TMPDIR points at root, so the parses' work folders land there and
  // go with it at exit.
  setenv("TMPDIR", root.c_str(), 1);
  SetReplayWorkerProgram(TAMBLIN_REPLAY_WORKER);
  ExtractionFolder() = root + "/extracted";
  // Created before any extraction writes into it.
  std::filesystem::create_directory(ExtractionFolder());

  LoadReplays();
  Register();
  // Called after Register, so command-line filters see every benchmark.
  benchmark::Initialize(&argc, argv);
  int status = 0;
  if (Replays().empty()) {
    fprintf(stderr, "no replays found\n");
    status = 1;
  } else if (!benchmark::ReportUnrecognizedArguments(argc, argv)) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios follow the console report, using the times it recorded.
    reporter.PrintRatios();
    benchmark::Shutdown();
  }
  std::error_code ignored;
  // The error-code form keeps a failed removal from throwing; the exit status stays as it was.
  std::filesystem::remove_all(root, ignored);
  return status;
}
