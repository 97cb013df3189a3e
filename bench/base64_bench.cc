// Encoding and decoding a replay-sized buffer, the largest thing the pages
// hand to the Base64 commands.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/base64.h"

namespace {

// Fills n bytes with i*131+7 cut to a char: the same input on every run, and since 131 is odd,
// each run of 256 positions holds every byte value once.
std::string MakeBytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

void BM_Base64Encode(benchmark::State& state) {
  const std::string bytes = MakeBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  }
  // Throughput counts the raw input bytes.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64Encode)->Arg(1 << 10)->Arg(1 << 20);

void BM_Base64Decode(benchmark::State& state) {
  const std::string bytes = MakeBytes(static_cast<size_t>(state.range(0)));
  const std::string text =
      Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  for (auto _ : state) {
    // Receives the decoded length; a fresh one for each iteration.
    int count = 0;
    benchmark::DoNotOptimize(Base64Decode(text.data(), text.size(), &count));
  }
  // Throughput counts the decoded size, range(0), not the text, which is about 4/3 as long, so
  // encode and decode figures compare directly.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Base64Decode)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace
