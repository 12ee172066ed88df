// What a WRITE's history adds: keeping the image found and the image left in
// a unit's folder that already holds 198 (so the bound of 200 is reached and
// the oldest go), each under the folder's lock and flushed to disk, and the
// comparison WRITE's question shows (two
// configurations of the 210 with 32 filters each). Aim: well under a frame
// (16 ms). Run the Release build; the median of the repetitions is the figure.

#include "history/unit_history.h"
#include "models/configuration_diff.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
const fs::path kConfigs = fs::path(ORV_BENCH_ASSETS) / "configs";

nlohmann::json readJson(const fs::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

OrvDeviceDsp description() { return OrvDeviceDsp::fromJson(readJson(kConfigs / "devs/orv/210.json"), "description"); }

void BM_KeepFoundAndLeft(benchmark::State& state) {
  setLogSink([](const std::string&) {});
  const CFG_versions layouts = CFG_versions::fromJson(readJson(kConfigs / "cfg_versions.json"));
  const Channel_Plans plans = Channel_Plans::fromJson(readJson(kConfigs / "channel_plans.json"));
  OrvDeviceDsp device = description();
  const cfg_version layout = layouts.getVersionFromName(device.cfgversion);
  const std::vector<std::uint8_t> image = device.fromDeviceToBuffer(layout, plans.plans.front());
  const fs::path root = fs::temp_directory_path() / ("history_bench_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const UnitHistory history(root);
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mday = 1;
  const auto next = [&when] {
    when.tm_sec += 1;
    std::mktime(&when);
    return when;
  };
  for (int i = 0; i < 99; ++i) {
    history.keep(layout, 210, image, HistoryKind::found, next());
    history.keep(layout, 210, image, HistoryKind::left, when);
  }
  for (auto _ : state) {
    const std::tm now = next();
    // One write: its "as found" is spared when its "as left" prunes.
    const KeptImage found = history.keep(layout, 210, image, HistoryKind::found, now);
    benchmark::DoNotOptimize(history.keep(layout, 210, image, HistoryKind::left, now, std::span(&found.path, 1)));
  }
  state.counters["kept"] =
      static_cast<double>(history.entries(210, layout.getSerial(image), layout.imageSize()).entries.size());
  fs::remove_all(root);
  setLogSink({});
}
BENCHMARK(BM_KeepFoundAndLeft)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_CompareForTheWriteQuestion(benchmark::State& state) {
  setLogSink([](const std::string&) {});
  const Channel_Plans plans = Channel_Plans::fromJson(readJson(kConfigs / "channel_plans.json"));
  OrvDeviceDsp found = description();
  OrvDeviceDsp left = found;
  for (std::size_t i = 0; i < left.slots.size(); ++i) {
    for (OrvDeviceDsp* side : {&found, &left}) {
      Slot& slot = side->slots[i];
      slot.enable = true;
      slot.inNum = 1;
      slot.inIndex = slot.outIndex = static_cast<std::int64_t>(9 + i + (side == &left && i % 2 ? 1 : 0));
      slot.bandIndex = 0;
    }
  }
  std::size_t changes = 0;
  for (auto _ : state) {
    changes = compareConfigurations(found, left, plans).size();
    benchmark::DoNotOptimize(changes);
  }
  state.counters["changes"] = static_cast<double>(changes);
  setLogSink({});
}
BENCHMARK(BM_CompareForTheWriteQuestion)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
