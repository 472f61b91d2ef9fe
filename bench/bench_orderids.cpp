// Order IDs per second: each draw reads and advances one mapped counter and
// flushes it to its file; no file is opened per order.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "orderconn/OrderSequences.h"

namespace {

// The counters live under the current folder: a private one for the run.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/bench-orderids.XXXXXX";
    path_ = mkdtemp(pattern) != nullptr ? pattern : "";
    previous_ = std::filesystem::current_path();
    if (!path_.empty()) std::filesystem::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

void DrawOrderIds(benchmark::State& state) {
  ScratchFolder folder;
  UFC::OrderSequences sequences;
  sequences.OpenOrderSequences("Bench.U1", 5, 0);
  int drawn = 0;
  for (auto _ : state) {
    // Back to 0 before the day's 20 bits run out, so every draw is a real one.
    if (++drawn == 1000000) {
      sequences.SetCounterValue(1, 0);
      drawn = 0;
    }
    benchmark::DoNotOptimize(sequences.NextOrderNID(5, 1));
  }
  state.SetItemsProcessed(state.iterations());
  sequences.CloseOrderSequences();
}
BENCHMARK(DrawOrderIds);

}  // namespace

BENCHMARK_MAIN();
