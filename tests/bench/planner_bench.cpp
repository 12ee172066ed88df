// The filter planner on the largest requests of the 210 (aim: < 1 ms each):
// - a crowded site, 56 wanted channels on three inputs (two antennas wanting
//   alternate UHF channels, two of them both, and the bottom of band III):
//   more filters are needed than the unit has, so the search with gaps runs
//   too, to say whether gaps would help (two outputs are spare);
// - a site that needs every filter: 40 channels on three inputs, one clash,
//   32 filters;
// - a site that fits only with gaps allowed: 33 single channels.
// Run the Release build; the median of the repetitions is the figure.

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

OrvDeviceDsp description() {
  return OrvDeviceDsp::fromJson(readJson(kConfigs / "devs/orv/210.json"), "description");
}
Plan ccir() { return Channel_Plans::fromJson(readJson(kConfigs / "channel_plans.json")).plans.front(); }

std::vector<WantedChannels> crowdedSite() {
  std::vector<WantedChannels> wanted{{0, {0, 1, 2, 3}}, {1, {}}, {4, {9, 11}}};
  for (std::int64_t c = 9; c <= 57; c += 2) wanted[1].channels.push_back(c);   // UHF: 25
  for (std::int64_t c = 10; c <= 57; c += 2) wanted[2].channels.push_back(c);  // AUX: 24, and 2 of UHF's
  return wanted;
}

// UHF every other channel, VHF and AUX every other one of band III.
std::vector<WantedChannels> gapsSite() {
  std::vector<WantedChannels> wanted{{0, {0, 2, 4, 6}}, {1, {}}, {4, {1, 3, 5, 7}}};
  for (std::int64_t c = 9; c <= 57; c += 2) wanted[1].channels.push_back(c);
  return wanted;
}

// UHF E21-E22 and every other channel from E27; AUX E22-E25, E06, E08, E10; VHF E05, E07, E09, E11.
std::vector<WantedChannels> everyFilterSite() {
  std::vector<WantedChannels> wanted{{1, {9, 10}}, {4, {10, 11, 12, 13, 1, 3, 5}}, {0, {0, 2, 4, 6}}};
  for (std::int64_t c = 15; c <= 57; c += 2) wanted[0].channels.push_back(c);
  return wanted;
}

void plan(benchmark::State& state, const std::vector<WantedChannels>& wanted, bool gaps) {
  setLogSink([](const std::string&) {});
  const OrvDeviceDsp device = description();
  const Plan channels = ccir();
  std::size_t filters = 0;
  for (auto _ : state) {
    const FilterPlan result = planFilters(device, channels, wanted, gaps);
    filters = result.filters.size();
    benchmark::DoNotOptimize(filters);
  }
  state.counters["filters"] = static_cast<double>(filters);
  setLogSink({});
}

void BM_PlanACrowdedSite(benchmark::State& state) { plan(state, crowdedSite(), false); }
void BM_PlanASiteThatNeedsEveryFilter(benchmark::State& state) { plan(state, everyFilterSite(), false); }
void BM_PlanASiteThatFitsWithGaps(benchmark::State& state) { plan(state, gapsSite(), true); }
BENCHMARK(BM_PlanACrowdedSite)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlanASiteThatNeedsEveryFilter)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlanASiteThatFitsWithGaps)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
