// Serving one page-bundle member the way a page request does: the bundle is
// opened, searched, the member decrypted, inflated and checked, every time.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/path_service.h"
#include "web/pak/page_resource.h"
#include "web/pak/resource_pak.h"
#include "web/pak/resource_pak_format.h"
#include "web/pak/resource_pak_writer.h"

namespace {

// Script-like text: repetitive enough to deflate as real pages do, varied
// enough not to collapse.
std::string ScriptText(size_t size, unsigned seed) {
  std::string text;
  unsigned state = seed;
  while (text.size() < size) {
    state = state * 1103515245u + 12345u;
    text += "function f" + std::to_string(state >> 20) + "(a, b) { return a * " +
            std::to_string((state >> 8) & 0xfff) + " + b; }\n";
  }
  text.resize(size);
  return text;
}

// A bundle of a few dozen members in a program folder of its own under the
// temporary folder, removed when the benchmark ends.
class BenchBundle {
 public:
  BenchBundle() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/pak-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    base::SetExecutableDirectoryForTesting(folder_);
    std::vector<PakMember> members;
    for (unsigned i = 0; i < 30; ++i) {
      members.push_back({"page" + std::to_string(i) + ".html", ScriptText(8 << 10, i)});
    }
    members.push_back({"js/main.js", ScriptText(100 << 10, 99)});
    std::string error;
    ok_ = WriteResourcePak(GetResourcePakPath(), members, kResourcePakPassword, &error);
  }
  ~BenchBundle() {
    if (folder_.empty()) return;
    unlink(GetResourcePakPath().c_str());
    base::SetExecutableDirectoryForTesting(std::string());
    rmdir(folder_.c_str());
  }
  BenchBundle(const BenchBundle&) = delete;
  BenchBundle& operator=(const BenchBundle&) = delete;

  bool ok() const { return ok_; }

 private:
  std::string folder_;
  bool ok_ = false;
};

void BM_LoadPageResource100KB(benchmark::State& state) {
  BenchBundle bundle;
  if (!bundle.ok() || !LoadPageResource("js/main.js")) {
    state.SkipWithError("could not write the bundle");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadPageResource("js/main.js"));
  state.SetBytesProcessed(state.iterations() * (100 << 10));
}
BENCHMARK(BM_LoadPageResource100KB)->Unit(benchmark::kMicrosecond);

}  // namespace
