// Records per second for a futures order (21001, rendered) and a futures
// confirm (21002, parsed), the two records of every futures order's road.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "orderconn/OrderconnResources.h"
#include "orderconn/TParseData.h"
#include "orderconn/TRenderData.h"

namespace {

std::unique_ptr<UFC::TFixedFormat> BuiltInLayout(int id) {
  auto format = std::make_unique<UFC::TFixedFormat>();
  const std::string name = "#" + std::to_string(id);
  const platform::ResourceEntry* entry = platform::FindModuleResource(OrderconnResourceModule(), name.c_str(), "INI");
  if (entry != nullptr) format->LoadFromBytes(entry->data, entry->size);
  return format;
}

void RenderFuturesOrder(benchmark::State& state) {
  const auto format = BuiltInLayout(21001);
  UFC::TRenderData render;
  if (!render.SetFormat(format.get())) {
    state.SkipWithError("layout 21001 not loaded");
    return;
  }
  for (auto _ : state) {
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
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RenderFuturesOrder);

void ParseFuturesConfirm(benchmark::State& state) {
  const auto format = BuiltInLayout(21002);
  UFC::TParseData parse;
  if (!parse.SetFormat(format.get())) {
    state.SkipWithError("layout 21002 not loaded");
    return;
  }
  std::string line(90, '0');
  line.replace(14, 12, "F999000A0001");
  line.replace(34, 7, "TXFC1  ");
  line[55] = 'B';
  for (auto _ : state) {
    std::unique_ptr<UFC::TRecord> record = parse.Parse(line.c_str(), static_cast<int>(line.size()));
    UFC::AnsiString value;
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

BENCHMARK_MAIN();
