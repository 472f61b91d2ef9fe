// Encoding and decoding a typical order tree (20 nodes of text, integers and
// doubles) beside msgpack's encoding of the same 20 fields, the cost per node
// of decoding trees of 10, 100 and 1000 nodes, and a tree holding a 64 KiB
// compressed node. The summary at the end gives each goal's figure and ratio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "foundation/tree/MTree.h"
#include "foundation/io/MemoryStream.h"

#ifdef QX_HAVE_MSGPACK
#include <msgpack.h>
#endif

using namespace UFC;

namespace {

// These three tables hold 8 texts, 8 integers and 4 doubles, 20 fields in all. FillOrder and
// PackOrder both walk them in this order, so a row added or removed changes both encodings, and
// the literal 20s in the msgpack functions must follow.
const char* const kTexts[][2] = {{"55", "DMXF"},  {"1", "ACC0001"}, {"11", "ORD-000123"}, {"SRC", "A"},
                                 {"200", "202612"}, {"49", "KESTRIN"}, {"56", "OG"},          {"BROKERID", "F001"}};
const char* const kInts[] = {"35", "38", "40", "54", "59", "77", "NID", "AE"};
const char* const kDoubles[] = {"44", "99", "202", "6"};

void FillOrder(MTree& t) {
  for (const auto& kv : kTexts) t.Add(new MNode(kv[0], kv[1]));
  int v = 1;
  // The integers run 17, 34 and so on up to 136. PackOrder repeats the same arithmetic, so both
  // formats carry equal values.
  for (const char* name : kInts) t.AddInt(name, v++ * 17);
  double d = 1234.5;
  // The sum is stored before it is passed on, so the first double is 1234.75 and the fourth
  // 1235.5.
  for (const char* name : kDoubles) t.Add(new MNode(name, d += 0.25));
}

void FillBlob(MTree& t) {
  std::vector<unsigned char> blob(64 * 1024);
  // The product alone would repeat every 256 bytes; the shifted index changes the pattern every
  // 128. Byte 0 is 0, byte 128 is 0x81 and byte 256 is 2. The second 32 KiB equals the first, so
  // the data is repeatable from run to run but not constant.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<unsigned char>((i * 31) ^ (i >> 7));
  t.Add(new MNode("DATA", MNode::kCompressed, static_cast<int>(blob.size()), blob.data()));
  t.AddInt("NID", 1);
}

// The fill function is a template argument, so one body times both trees. The tree is built once,
// outside the timed loop, while the stream is created and destroyed in each iteration and its cost
// counts.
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

// Reads the tree written to s, once per iteration.
void DecodeAgainAndAgain(benchmark::State& state, MemoryStream& s) {
  for (auto _ : state) {
    // Writing or the previous read leaves the position past the tree, so each pass must rewind
    // first.
    s.Seek(0, 0);
    // A fresh tree per pass keeps nodes from piling up; building and destroying it is part of the
    // measured time.
    MTree back;
    back.ReadFrom(s);
    benchmark::DoNotOptimize(back.Count());
  }
}

template <void (*Fill)(MTree&)>
void Decode(benchmark::State& state) {
  MTree t;
  Fill(t);
  MemoryStream s(256);
  t.WriteTo(s);
  // Encoding happened once above, so only reading is timed. The source tree stays alive to supply
  // the node count afterwards.
  DecodeAgainAndAgain(state, s);
  state.SetItemsProcessed(state.iterations() * t.Count());
  state.SetLabel("items = nodes");
}

// Integer nodes named "0", "1", ...: the names that collide most easily.
void DecodeNumericNodes(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  MTree t;
  for (int i = 0; i < n; ++i) t.AddInt(AnsiString(i), i);
  MemoryStream s(256);
  t.WriteTo(s);
  DecodeAgainAndAgain(state, s);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetLabel("items = nodes");
}

// Summary looks results up by these exact names, so a rename here must be made there too.
BENCHMARK(Encode<FillOrder>)->Name("EncodeOrderTree");
BENCHMARK(Decode<FillOrder>)->Name("DecodeOrderTree");
// Without an explicit name the results are called DecodeNumericNodes/10, /100 and /1000, which
// Summary relies on.
BENCHMARK(DecodeNumericNodes)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(Encode<FillBlob>)->Name("EncodeCompressed64KiB");
BENCHMARK(Decode<FillBlob>)->Name("DecodeCompressed64KiB");

#ifdef QX_HAVE_MSGPACK
void PackString(msgpack_packer& pk, const char* s) {
  const size_t n = std::char_traits<char>::length(s);
  msgpack_pack_str(&pk, n);
  msgpack_pack_str_body(&pk, s, n);
}

// The same 20 fields as a msgpack map, each name a string key.
void PackOrder(msgpack_packer& pk) {
  // The count is written ahead of the pairs and must match them exactly, or a reader would expect
  // more or fewer entries.
  msgpack_pack_map(&pk, 20);
  for (const auto& kv : kTexts) {
    PackString(pk, kv[0]);
    PackString(pk, kv[1]);
  }
  int v = 1;
  for (const char* name : kInts) {
    PackString(pk, name);
    msgpack_pack_int32(&pk, v++ * 17);
  }
  double d = 1234.5;
  for (const char* name : kDoubles) {
    PackString(pk, name);
    msgpack_pack_double(&pk, d += 0.25);
  }
}

// msgpack at its best: one buffer and one unpack zone reused for every run.
void MsgpackEncodeOrder(benchmark::State& state) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
  for (auto _ : state) {
    // Clearing resets the length but keeps the memory; without it each run would append another
    // map.
    msgpack_sbuffer_clear(&buffer);
    PackOrder(pk);
    benchmark::DoNotOptimize(buffer.data);
  }
  msgpack_sbuffer_destroy(&buffer);
  state.SetItemsProcessed(state.iterations() * 20);
  state.SetLabel("items = fields");
}

void MsgpackDecodeOrder(benchmark::State& state) {
  msgpack_sbuffer buffer;
  msgpack_sbuffer_init(&buffer);
  msgpack_packer pk;
  msgpack_packer_init(&pk, &buffer, msgpack_sbuffer_write);
  PackOrder(pk);
  msgpack_unpacked result;
  msgpack_unpacked_init(&result);
  for (auto _ : state) {
    // Unpacking advances the offset, so it restarts at 0 to decode the same map again.
    size_t offset = 0;
    const msgpack_unpack_return rc = msgpack_unpack_next(&result, buffer.data, buffer.size, &offset);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(result.data.via.map.size);
  }
  msgpack_unpacked_destroy(&result);
  msgpack_sbuffer_destroy(&buffer);
  state.SetItemsProcessed(state.iterations() * 20);
  state.SetLabel("items = fields");
}
BENCHMARK(MsgpackEncodeOrder);
BENCHMARK(MsgpackDecodeOrder);
#endif

void Summary(const bench::Recorder& r, std::ostream& out) {
  char line[256];
  out << "\nGoals (CPU time per operation):\n";
  const double enc = r.Ns("EncodeOrderTree"), dec = r.Ns("DecodeOrderTree");
  const double menc = r.Ns("MsgpackEncodeOrder"), mdec = r.Ns("MsgpackDecodeOrder");
  // Both figures must be positive because each is a divisor below.
  if (menc > 0 && mdec > 0) {
    std::snprintf(line, sizeof line, "  encode 20-field order: %.0f ns, msgpack %.0f ns, ratio %.2f (goal <= 2)\n", enc,
                  menc, enc / menc);
    out << line;
    std::snprintf(line, sizeof line, "  decode 20-field order: %.0f ns, msgpack %.0f ns, ratio %.2f (goal <= 1.20)\n", dec,
                  mdec, dec / mdec);
    out << line;
  } else {
    out << "  msgpack not built in: encode " << enc << " ns, decode " << dec << " ns, no ratio\n";
  }
  // Whole-tree times are divided by their node counts. For example, 2000 ns for 10 nodes and
  // 230000 ns for 1000 give 200 and 230 ns per node, a ratio of 1.15, within the goal.
  const double n10 = r.Ns("DecodeNumericNodes/10") / 10, n1000 = r.Ns("DecodeNumericNodes/1000") / 1000;
  if (n10 > 0) {
    std::snprintf(line, sizeof line,
                  "  decode per node: %.1f ns at 10 nodes, %.1f ns at 100, %.1f ns at 1000; 1000/10 ratio %.2f (goal <= 1.20)\n",
                  n10, r.Ns("DecodeNumericNodes/100") / 100, n1000, n1000 / n10);
    out << line;
  }
}

}  // namespace

// Encoding a compressed node logs its rate, and every log line is echoed to
// standard output; the report goes to the original standard output instead.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Text still buffered must leave before descriptor 1 is redirected, or it would end up in
  // /dev/null.
  std::cout.flush();
  const int report = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  if (report < 0 || null < 0) return 1;
  ::dup2(null, 1);
  ::close(null);
  // A file stream opens a path, not a descriptor, so the saved output is reached through its
  // /dev/fd entry.
  std::ofstream out("/dev/fd/" + std::to_string(report));
  bench::Recorder reporter;
  reporter.SetOutputStream(&out);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The recorder has figures only after the run, so the summary comes last.
  Summary(reporter, out);
  benchmark::Shutdown();
  return 0;
}
