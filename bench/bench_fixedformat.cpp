// Records per second for a futures order (21001, rendered) and a futures
// confirm (21002, parsed), the two records of every futures order's road.
// Rendering is measured with names and values given as C texts and as
// strings the caller already holds. The summary gives each goal's figure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "orderconn/records/OrderconnResources.h"
#include "orderconn/records/TParseData.h"
#include "orderconn/records/TRenderData.h"

namespace {

// Looks the layout up by its number written as text, "#21001" for 21001, among the module's "INI"
// resources. If there is none, the format comes back unloaded and not null; the callers find that
// out when SetFormat returns false.
std::unique_ptr<UFC::TFixedFormat> BuiltInLayout(int id) {
  auto format = std::make_unique<UFC::TFixedFormat>();
  const std::string name = "#" + std::to_string(id);
  const platform::ResourceEntry* entry = platform::FindModuleResource(OrderconnResourceModule(), name.c_str(), "INI");
  if (entry != nullptr) format->LoadFromBytes(entry->data, entry->size);
  return format;
}

void RenderFuturesOrder(benchmark::State& state) {
  // Declared before render, which is handed a bare pointer to it, so the layout is destroyed last.
  const auto format = BuiltInLayout(21001);
  UFC::TRenderData render;
  if (!render.SetFormat(format.get())) {
    state.SkipWithError("layout 21001 not loaded");
    return;
  }
  for (auto _ : state) {
    // Each pass starts from an emptied record, so the clearing is part of the measured cost.
    render.Clear();
    render.SetValue("FunctionCode", "01");
    render.SetValue("MessageTime", "090503");
    render.SetValue("BrokerID", "F999000");
    render.SetValue("OrderID", "A0001");
    render.SetValue("Account", "1234567");
    render.SetValue("Symbol", "TXFC1");
    render.SetValue("MaturityMonthYear", "201103");
    render.SetValue("Side", "B");
    render.SetValue("OrderType", "2");
    render.SetIntValue("Price", 1234500);
    render.SetIntValue("Qty", 3);
    render.SetValue("ClearMemberID", "F999");
    UFC::AnsiString line = render.Render();
    benchmark::DoNotOptimize(line);
  }
  // One record per iteration, which makes items_per_second the records per second that the summary
  // reads.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RenderFuturesOrder);

void RenderFuturesOrderFromStrings(benchmark::State& state) {
  const auto format = BuiltInLayout(21001);
  UFC::TRenderData render;
  if (!render.SetFormat(format.get())) {
    state.SkipWithError("layout 21001 not loaded");
    return;
  }
  // The names and values are built once before the loop, so making the strings is not timed; that
  // is the difference from RenderFuturesOrder.
  const std::vector<std::pair<UFC::AnsiString, UFC::AnsiString>> texts{
      {"FunctionCode", "01"}, {"MessageTime", "090503"}, {"BrokerID", "F999000"},  {"OrderID", "A0001"},
      {"Account", "1234567"}, {"Symbol", "TXFC1"},       {"MaturityMonthYear", "201103"}, {"Side", "B"},
      {"OrderType", "2"},     {"ClearMemberID", "F999"}};
  const UFC::AnsiString price("Price"), qty("Qty");
  for (auto _ : state) {
    render.Clear();
    for (const auto& [name, value] : texts) render.SetValue(name, value);
    render.SetIntValue(price, 1234500);
    render.SetIntValue(qty, 3);
    UFC::AnsiString line = render.Render();
    benchmark::DoNotOptimize(line);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RenderFuturesOrderFromStrings);

void ParseFuturesConfirm(benchmark::State& state) {
  const auto format = BuiltInLayout(21002);
  UFC::TParseData parse;
  if (!parse.SetFormat(format.get())) {
    state.SkipWithError("layout 21002 not loaded");
    return;
  }
  // The sample is 90 characters of '0' with some fields written over it, at offsets counted from
  // 0. Each replacement is as long as what it replaces, so the length stays 90: "F999000A0001"
  // fills 14 to 25, and "TXFC1" is padded with two blanks to fill 34 to 40.
  std::string line(90, '0');
  line.replace(14, 12, "F999000A0001");
  line.replace(34, 7, "TXFC1  ");
  line[55] = 'B';
  for (auto _ : state) {
    // Every pass gets a record of its own and frees it at the end, so both are in the measured
    // time.
    std::unique_ptr<UFC::TRecord> record = parse.Parse(line.c_str(), static_cast<int>(line.size()));
    UFC::AnsiString value;
    // Four fields are read back, so the figure covers lookups by name as well as the parsing.
    record->GetValue("StatusCode", value);
    record->GetValue("OrderID", value);
    record->GetValue("Price", value);
    record->GetValue("Qty", value);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseFuturesConfirm);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv, [](const bench::Recorder& r) {
    std::printf("\nGoals (records per second on one core, goal >= 1000000):\n");
    // These must equal the benchmark functions' names, by which the results are found.
    for (const char* name : {"RenderFuturesOrder", "RenderFuturesOrderFromStrings", "ParseFuturesConfirm"}) {
      const double rate = r.Get(name, "items_per_second");
      // A rate of 2,500,000 records per second prints a ratio of 2.50.
      std::printf("  %-30s %10.0f/s, ratio to goal %.2f\n", name, rate, rate / 1e6);
    }
  });
}
