// Throughput of storing and restoring a 64 MiB protected file of mixed text
// and binary data, against plain zlib compress2/uncompress of the same 65535-
// byte chunks, and the peak memory of the process (which must not grow with
// the file: only one chunk and one block are held at a time).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool/ProtectedFile.h"
#include "tool/tests/FakeCard.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kFileSize = 64u << 20;
constexpr size_t kChunk = 65535;

fs::path g_dir;
double g_seconds[4];  // store, restore, compress2, uncompress
int g_runs[4];

void MixedChunk(std::vector<unsigned char>& chunk, size_t offset) {
  uint32_t x = static_cast<uint32_t>(offset) * 2654435761u + 1;
  static const char kText[] = "Order 1234 filled at 17850.5, account 0001234, symbol TXFL6. ";
  for (size_t i = 0; i < chunk.size(); ++i) {
    x = x * 1103515245u + 12345u;
    const size_t at = offset + i;
    chunk[i] = (at / 8192) % 3 == 2 ? static_cast<unsigned char>(x >> 24)
                                     : static_cast<unsigned char>(kText[at % (sizeof kText - 1)]);
  }
}

// Written chunk by chunk, so the process never holds the whole file.
void MakeSource(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::vector<unsigned char> chunk(kChunk);
  for (size_t at = 0; at < kFileSize; at += kChunk) {
    chunk.resize(std::min(kChunk, kFileSize - at));
    MixedChunk(chunk, at);
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
  }
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <typename F>
void Timed(benchmark::State& state, int slot, F&& body) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    g_seconds[slot] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++g_runs[slot];
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
}

void BM_Store(benchmark::State& state) {
  Timed(state, 0, [] {
    if (!EncodeFile((g_dir / "source").c_str(), (g_dir / "source.qv").c_str())) std::abort();
  });
}

void BM_Restore(benchmark::State& state) {
  Timed(state, 1, [] {
    if (!DecodeFile((g_dir / "source.qv").c_str(), (g_dir / "restored").c_str())) std::abort();
  });
}

// The same chunks through zlib alone, in memory, chunk by chunk.
void BM_RawCompress(benchmark::State& state) {
  std::vector<unsigned char> chunk(kChunk), out(compressBound(kChunk));
  Timed(state, 2, [&] {
    for (size_t at = 0; at < kFileSize; at += kChunk) {
      chunk.resize(std::min(kChunk, kFileSize - at));
      MixedChunk(chunk, at);
      uLongf n = out.size();
      if (compress2(out.data(), &n, chunk.data(), chunk.size(), Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
      benchmark::DoNotOptimize(out.data());
    }
  });
}

void BM_RawUncompress(benchmark::State& state) {
  // Compressed once up front, chunk by chunk (about a quarter of the input).
  std::vector<std::vector<unsigned char>> blocks;
  std::vector<unsigned char> chunk(kChunk);
  for (size_t at = 0; at < kFileSize; at += kChunk) {
    chunk.resize(std::min(kChunk, kFileSize - at));
    MixedChunk(chunk, at);
    std::vector<unsigned char> block(compressBound(chunk.size()));
    uLongf n = block.size();
    compress2(block.data(), &n, chunk.data(), chunk.size(), Z_DEFAULT_COMPRESSION);
    block.resize(n);
    blocks.push_back(std::move(block));
  }
  std::vector<unsigned char> out(131070);
  Timed(state, 3, [&] {
    for (const auto& block : blocks) {
      uLongf n = out.size();
      if (uncompress(out.data(), &n, block.data(), block.size()) != Z_OK) std::abort();
      benchmark::DoNotOptimize(out.data());
    }
  });
}

BENCHMARK(BM_Store)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawUncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/qv-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  g_dir = pattern;
  std::vector<unsigned char> certificate(1187, 0x5a);
  certificate[0] = 0x30;
  fakecard::Reset(certificate);
  MakeSource(g_dir / "source");
  const long rssBefore = PeakRssKiB();

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  auto mibPerSecond = [](int slot) {
    return g_runs[slot] ? (kFileSize / 1048576.0) * g_runs[slot] / g_seconds[slot] : 0.0;
  };
  std::printf("\nstore   %8.1f MiB/s   raw compress2   %8.1f MiB/s   ratio %.2f\n", mibPerSecond(0), mibPerSecond(2),
              mibPerSecond(2) > 0 ? mibPerSecond(0) / mibPerSecond(2) : 0.0);
  std::printf("restore %8.1f MiB/s   raw uncompress  %8.1f MiB/s   ratio %.2f\n", mibPerSecond(1), mibPerSecond(3),
              mibPerSecond(3) > 0 ? mibPerSecond(1) / mibPerSecond(3) : 0.0);
  std::printf("peak RSS %ld KiB before the runs, %ld KiB after (64 MiB file)\n", rssBefore, PeakRssKiB());
  fs::remove_all(g_dir);
  return 0;
}
