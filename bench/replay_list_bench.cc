// The cost of the replay list over a large replay folder: 10,000 replay
// files (tiny: the list never opens them) spread over account folders the way
// the game lays them out, listed into the page's JSON text; and the walk
// alone. The goal for the whole list is well under a second.
//
// The files go into a private temporary Wine prefix, removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/replay/replay_file_enumerator.h"
#include "app/replay/replay_folder.h"
#include "app/replay/replay_list.h"

namespace {

constexpr int kAccounts = 5;
constexpr int kRegions = 2;
constexpr int kFilesPerFolder = 1000;  // 5 x 2 x 1000 = 10,000 files

bool MakeReplayTree(const std::string& accounts) {
  for (int account = 0; account < kAccounts; ++account) {
    for (int region = 0; region < kRegions; ++region) {
      const std::string folder = accounts + "/" + std::to_string(1000 + account) + "/" +
                                 std::to_string(region + 1) + "-Hero-1-" +
                                 std::to_string(5000 + account) + "/Replays/Multiplayer";
      std::error_code error;
      std::filesystem::create_directories(folder, error);
      if (error) return false;
      for (int i = 0; i < kFilesPerFolder; ++i) {
        std::ofstream(folder + "/2024-01-" + std::to_string(i % 28 + 10) + " " + std::to_string(i) +
                      " 炼狱圣坛 Cursed Hollow.StormReplay")
            << "x";
      }
    }
  }
  return true;
}

void BM_ListReplaysJson(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string list = ListReplaysJson(std::string());
    bytes = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["files"] = kAccounts * kRegions * kFilesPerFolder;
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ListReplaysJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EnumerateReplayFiles(benchmark::State& state) {
  const std::string folder = GetReplayFolder(std::string());
  for (auto _ : state) {
    const std::vector<ReplayFileEntry> files = EnumerateReplayFiles(folder);
    if (files.size() != static_cast<size_t>(kAccounts * kRegions * kFilesPerFolder)) {
      state.SkipWithError("the walk missed files");
      break;
    }
    benchmark::DoNotOptimize(files.data());
  }
}
BENCHMARK(BM_EnumerateReplayFiles)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  const char* temp = std::getenv("TMPDIR");
  std::string root = std::string(temp && *temp ? temp : "/tmp") + "/replay-list-bench-XXXXXX";
  if (!mkdtemp(root.data())) {
    perror("mkdtemp");
    return 1;
  }
  setenv("WINEPREFIX", root.c_str(), 1);
  setenv("USER", "bench", 1);
  const std::string accounts = root + "/drive_c/users/bench/Documents/Heroes of the Storm/Accounts";
  int status = 1;
  if (MakeReplayTree(accounts) && GetReplayFolder(std::string()) == accounts) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    status = 0;
  } else {
    std::fprintf(stderr, "could not build the replay folder under %s\n", root.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
