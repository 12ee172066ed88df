// The filter planner on a crowded site: 60 wanted channels on three inputs of
// the 210 (two antennas wanting alternate UHF channels, the whole VHF band and
// DAB): DAB claims the VHF outputs, so the VHF band is split and converted,
// outputs meet and single channels are converted until all 32 filters are
// used and the rest is refused (aim: < 1 ms). Run the Release
// build; the median of the repetitions is the figure.

#include "models/filter_planner.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

const std::filesystem::path kConfigs = std::filesystem::path(ORV_BENCH_ASSETS) / "configs";

nlohmann::json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

void BM_PlanACrowdedSite(benchmark::State& state) {
  setLogSink([](const std::string&) {});
  const OrvDeviceDsp device = OrvDeviceDsp::fromJson(readJson(kConfigs / "devs/orv/210.json"), "description");
  const Plan plan = Channel_Plans::fromJson(readJson(kConfigs / "channel_plans.json")).plans.front();
  std::vector<WantedChannels> wanted{{0, {}}, {1, {}}, {4, {}}};
  for (std::int64_t c = 0; c <= 8; ++c) wanted[0].channels.push_back(c);  // VHF and DAB
  for (std::int64_t c = 9; c <= 57; c += 2) wanted[1].channels.push_back(c);   // UHF: 25
  for (std::int64_t c = 10; c <= 57; c += 2) wanted[2].channels.push_back(c);  // AUX: 24, then 2 more
  wanted[2].channels.push_back(9);
  wanted[2].channels.push_back(11);
  std::size_t filters = 0;
  for (auto _ : state) {
    const FilterPlan result = planFilters(device, plan, wanted);
    filters = result.filters.size();
    benchmark::DoNotOptimize(filters);
  }
  state.counters["filters"] = static_cast<double>(filters);
  setLogSink({});
}
BENCHMARK(BM_PlanACrowdedSite)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
