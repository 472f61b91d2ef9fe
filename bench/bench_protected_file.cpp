// Throughput of storing and restoring a 64 MiB protected file of mixed text
// and binary data, beside zlib on the same 65535-byte chunks: in memory, and
// with the durability the tool gives (a new file written, synced and renamed
// over the target). Also the peak memory of the process, which must not grow
// with the file: only one chunk and one block are held at a time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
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
enum Slot { kStore, kRestore, kCompress, kUncompress, kCompressDurable, kUncompressDurable, kSlots };
double g_seconds[kSlots];
int g_runs[kSlots];
long g_toolPeakRssKiB = 0;  // after a store and a restore, before the zlib floors hold their blocks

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

// The source's chunks compressed once up front (about a quarter of the input).
const std::vector<std::vector<unsigned char>>& Blocks() {
  static const std::vector<std::vector<unsigned char>> blocks = [] {
    std::vector<std::vector<unsigned char>> made;
    std::vector<unsigned char> chunk(kChunk);
    for (size_t at = 0; at < kFileSize; at += kChunk) {
      chunk.resize(std::min(kChunk, kFileSize - at));
      MixedChunk(chunk, at);
      std::vector<unsigned char> block(compressBound(chunk.size()));
      uLongf n = block.size();
      compress2(block.data(), &n, chunk.data(), chunk.size(), Z_DEFAULT_COMPRESSION);
      block.resize(n);
      made.push_back(std::move(block));
    }
    return made;
  }();
  return blocks;
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

template <typename F>
void Timed(benchmark::State& state, Slot slot, F&& body) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    g_seconds[slot] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++g_runs[slot];
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
}

void WriteAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, p, n);
    if (done <= 0) std::abort();
    p += done;
    n -= static_cast<size_t>(done);
  }
}

// The durability floor: a new file beside the target, written block by
// block, synced and renamed over the target.
template <typename F>
void WriteNewFileAndRename(const fs::path& target, F&& produce) {
  const fs::path temp = target.string() + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  produce([fd](const unsigned char* p, size_t n) { WriteAll(fd, p, n); });
  if (::fsync(fd) != 0 || ::close(fd) != 0) std::abort();
  if (std::rename(temp.c_str(), target.c_str()) != 0) std::abort();
}

// Each chunk through compress2 into out, handed to sink.
template <typename Sink>
void CompressChunks(Sink&& sink) {
  std::vector<unsigned char> chunk(kChunk), out(compressBound(kChunk));
  for (size_t at = 0; at < kFileSize; at += kChunk) {
    chunk.resize(std::min(kChunk, kFileSize - at));
    MixedChunk(chunk, at);
    uLongf n = out.size();
    if (compress2(out.data(), &n, chunk.data(), chunk.size(), Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
    sink(out.data(), static_cast<size_t>(n));
  }
}

// Each block through uncompress into out, handed to sink.
template <typename Sink>
void UncompressBlocks(Sink&& sink) {
  std::vector<unsigned char> out(131070);
  for (const auto& block : Blocks()) {
    uLongf n = out.size();
    if (uncompress(out.data(), &n, block.data(), block.size()) != Z_OK) std::abort();
    sink(out.data(), static_cast<size_t>(n));
  }
}

// The same chunks through zlib alone, in memory. The chunks are made as the
// store reads them (a quarter of its time is making them in memory here,
// none in the store, which reads a file: the store's ratio is conservative).
void BM_RawCompress(benchmark::State& state) {
  Timed(state, kCompress, [] { CompressChunks([](const unsigned char* p, size_t) { benchmark::DoNotOptimize(p); }); });
}

void BM_RawUncompress(benchmark::State& state) {
  Blocks();
  Timed(state, kUncompress,
        [] { UncompressBlocks([](const unsigned char* p, size_t) { benchmark::DoNotOptimize(p); }); });
}

// The tool and its durable zlib floor take turns, so that both meet the same
// state of the disk and the machine: each iteration is one of each.
template <typename Tool, typename Floor>
void TakingTurns(benchmark::State& state, Slot toolSlot, Slot floorSlot, Tool&& tool, Floor&& floor) {
  for (auto _ : state) {
    for (const Slot slot : {toolSlot, floorSlot}) {
      const auto start = std::chrono::steady_clock::now();
      if (slot == toolSlot)
        tool();
      else
        floor();
      g_seconds[slot] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ++g_runs[slot];
    }
  }
  state.SetBytesProcessed(2 * static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
  state.counters["peak_rss_KiB"] = static_cast<double>(PeakRssKiB());
}

void BM_StoreBesideDurableCompress(benchmark::State& state) {
  TakingTurns(
      state, kStore, kCompressDurable,
      [] {
        if (!EncodeFile((g_dir / "source").c_str(), (g_dir / "source.qv").c_str())) std::abort();
      },
      [] { WriteNewFileAndRename(g_dir / "raw.z", [](auto&& write) { CompressChunks(write); }); });
}

void BM_RestoreBesideDurableUncompress(benchmark::State& state) {
  // The tool's own peak memory, taken before the floor holds every block.
  if (!DecodeFile((g_dir / "source.qv").c_str(), (g_dir / "restored").c_str())) std::abort();
  g_toolPeakRssKiB = PeakRssKiB();
  Blocks();
  TakingTurns(
      state, kRestore, kUncompressDurable,
      [] {
        if (!DecodeFile((g_dir / "source.qv").c_str(), (g_dir / "restored").c_str())) std::abort();
      },
      [] { WriteNewFileAndRename(g_dir / "raw.out", [](auto&& write) { UncompressBlocks(write); }); });
}

// Store first: the restores read what it wrote. The peak memory of the tool
// is taken before the floors hold all blocks in memory.
BENCHMARK(BM_StoreBesideDurableCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_RestoreBesideDurableUncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(BM_RawCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RawUncompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

double MibPerSecond(Slot slot) {
  return g_runs[slot] ? (kFileSize / 1048576.0) * g_runs[slot] / g_seconds[slot] : 0.0;
}

double Ratio(Slot ours, Slot peer) { return MibPerSecond(peer) > 0 ? MibPerSecond(ours) / MibPerSecond(peer) : 0.0; }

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

  std::printf("\nGoals (MiB/s of the 64 MiB file; the floor writes a new file, syncs it and renames it, as the tool does):\n");
  std::printf("  restore %8.1f MiB/s, zlib uncompress to a new file %8.1f MiB/s, ratio %.2f (goal >= 0.90)\n",
              MibPerSecond(kRestore), MibPerSecond(kUncompressDurable), Ratio(kRestore, kUncompressDurable));
  std::printf("  store   %8.1f MiB/s, zlib compress2 to a new file  %8.1f MiB/s, ratio %.2f\n", MibPerSecond(kStore),
              MibPerSecond(kCompressDurable), Ratio(kStore, kCompressDurable));
  std::printf("  in memory, without a file: uncompress %.1f MiB/s (restore %.2f of it), compress2 %.1f MiB/s (store %.2f of it)\n",
              MibPerSecond(kUncompress), Ratio(kRestore, kUncompress), MibPerSecond(kCompress), Ratio(kStore, kCompress));
  std::printf("  peak RSS %ld KiB before the runs, %ld KiB after store and restore (64 MiB file)\n", rssBefore,
              g_toolPeakRssKiB);
  fs::remove_all(g_dir);
  return 0;
}
