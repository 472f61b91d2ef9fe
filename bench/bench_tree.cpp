// Nodes per second for encoding and decoding a typical order tree (20 nodes of
// text, integers and doubles) and a tree holding a 64 KiB compressed node.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "foundation/MTree.h"
#include "foundation/MemoryStream.h"

using namespace UFC;

namespace {

void FillOrder(MTree& t) {
  static const char* const texts[][2] = {{"55", "DMXF"},  {"1", "ACC0001"}, {"11", "ORD-000123"}, {"SRC", "A"},
                                         {"200", "202612"}, {"49", "KESTRIN"}, {"56", "OG"},          {"BROKERID", "F001"}};
  for (const auto& kv : texts) t.Add(new MNode(kv[0], kv[1]));
  static const char* const ints[] = {"35", "38", "40", "54", "59", "77", "NID", "AE"};
  int v = 1;
  for (const char* name : ints) t.AddInt(name, v++ * 17);
  static const char* const doubles[] = {"44", "99", "202", "6"};
  double d = 1234.5;
  for (const char* name : doubles) t.Add(new MNode(name, d += 0.25));
}

void FillBlob(MTree& t) {
  std::vector<unsigned char> blob(64 * 1024);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<unsigned char>((i * 31) ^ (i >> 7));
  t.Add(new MNode("DATA", MNode::kCompressed, static_cast<int>(blob.size()), blob.data()));
  t.AddInt("NID", 1);
}

template <void (*Fill)(MTree&)>
void Encode(benchmark::State& state) {
  MTree t;
  Fill(t);
  for (auto _ : state) {
    MemoryStream s(256);
    t.WriteTo(s);
    benchmark::DoNotOptimize(s.Data());
  }
  state.SetItemsProcessed(state.iterations() * t.Count());
  state.SetLabel("items = nodes");
}

template <void (*Fill)(MTree&)>
void Decode(benchmark::State& state) {
  MTree t;
  Fill(t);
  MemoryStream s(256);
  t.WriteTo(s);
  for (auto _ : state) {
    s.Seek(0, 0);
    MTree back;
    back.ReadFrom(s);
    benchmark::DoNotOptimize(back.Count());
  }
  state.SetItemsProcessed(state.iterations() * t.Count());
  state.SetLabel("items = nodes");
}

BENCHMARK(Encode<FillOrder>)->Name("EncodeOrderTree");
BENCHMARK(Decode<FillOrder>)->Name("DecodeOrderTree");
BENCHMARK(Encode<FillBlob>)->Name("EncodeCompressed64KiB");
BENCHMARK(Decode<FillBlob>)->Name("DecodeCompressed64KiB");

}  // namespace

// Encoding a compressed node logs its rate, and every log line is echoed to
// standard output; the report goes to the original standard output instead.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::cout.flush();
  const int report = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  if (report < 0 || null < 0) return 1;
  ::dup2(null, 1);
  ::close(null);
  std::ofstream out("/dev/fd/" + std::to_string(report));
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
