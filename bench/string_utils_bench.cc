// The string members on busy paths: the version texts of every replay go
// through SplitOnAnyOf, and every download's request path through UrlEscape.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/zelvo/string_utils.h"

namespace {

void BM_SplitOnAnyOfVersion(benchmark::State& state) {
  const std::string version = "2.55.3.90670";
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::SplitOnAnyOf(version, "-_."));
}
BENCHMARK(BM_SplitOnAnyOfVersion);

void BM_SplitOnAnyOfLong(benchmark::State& state) {
  std::string text;
  while (text.size() < static_cast<size_t>(state.range(0))) text += "part-of_a.text ";
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::SplitOnAnyOf(text, "-_. "));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitOnAnyOfLong)->Arg(1 << 10)->Arg(1 << 16);

void BM_UrlEscapePath(benchmark::State& state) {
  // A request path with spaces and Chinese file names, as the file lists hold.
  std::string path;
  while (path.size() < static_cast<size_t>(state.range(0))) {
    path += "/update/files/\xE8\xB5\x84\xE6\xBA\x90 pack.dat";
  }
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::UrlEscape(path));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(path.size()));
}
BENCHMARK(BM_UrlEscapePath)->Arg(64)->Arg(1 << 12);

}  // namespace
