// Digests of the sizes the update check and the replay parsing hash: a
// multi-megabyte file read block by block, and buffers in memory.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "foundation/zelvo/md5.h"

namespace {

// The same fixed pattern as the Base64 benchmark: identical input on every run.
std::string MakeBytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  return bytes;
}

// A file in the temporary folder, removed when the benchmark ends.
class TempFile {
 public:
  // mkstemp creates a unique file; its descriptor is closed and the path reopened by the stream to
  // write the bytes. When mkstemp fails, path_ stays empty, which the benchmark checks.
  explicit TempFile(const std::string& bytes) {
    const char* base = getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/md5-bench-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      path_ = pattern;
      ::close(fd);
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
  }
  ~TempFile() {
    // Only a file that was actually created is removed.
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void BM_GetFileMd5(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  TempFile file(MakeBytes(size));
  // An empty digest from this first read is taken as a failed write. The timed iterations then
  // read a file that has already been read once.
  if (file.path().empty() || zelvo::GetFileMd5(file.path()).empty()) {
    state.SkipWithError("could not write the temporary file");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::GetFileMd5(file.path()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
// The larger size, 64 << 20, equals kMaxUpdateFileBytes, the most an update file may unpack to.
BENCHMARK(BM_GetFileMd5)->Arg(8 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void BM_GetBufferMd5(benchmark::State& state) {
  const std::string bytes = MakeBytes(static_cast<size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(zelvo::GetBufferMd5(bytes.data(), bytes.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetBufferMd5)->Arg(64)->Arg(4 << 10)->Arg(8 << 20);

}  // namespace
