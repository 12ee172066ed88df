// Building and painting a full band map (32 filters, some converting, some
// overlapping, an LTE limit) into an 800-pixel-wide image, offscreen. Run the
// Release build; the median of the repetitions is the figure (aim: paint < 2 ms).

// Core headers first: the model's members must not meet Qt's macros.
#include "models/band_map.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

const std::filesystem::path kConfigs = std::filesystem::path(ORV_BENCH_ASSETS) / "configs";

nlohmann::json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

struct FullMap {
  OrvDeviceDsp device;
  Plan plan;
};

FullMap fullMap() {
  FullMap full{OrvDeviceDsp::fromJson(readJson(kConfigs / "devs/orv/210.json"), "description"),
               Channel_Plans::fromJson(readJson(kConfigs / "channel_plans.json")).plans.front()};
  for (Input& input : full.device.inputs) input.lte.value = 2;
  std::int64_t k = 0;
  for (Slot& slot : full.device.slots) {
    slot.enable = true;
    slot.inNum = 1;
    slot.inIndex = 9 + k % 40;
    slot.outIndex = 9 + (k * 7) % 45;
    slot.bandIndex = k % 3;
    ++k;
  }
  return full;
}

}  // namespace

#include <QApplication>
#include <QImage>

#include "widgets/dsp_widgets/band_map_widget.h"

namespace {

void BM_BuildBandMap(benchmark::State& state) {
  const FullMap full = fullMap();
  for (auto _ : state) benchmark::DoNotOptimize(BandMap::build(full.device, full.plan));
}
BENCHMARK(BM_BuildBandMap)->Unit(benchmark::kMicrosecond);

void BM_PaintBandMap(benchmark::State& state) {
  const FullMap full = fullMap();
  BandMapWidget widget;
  widget.resize(800, widget.minimumSizeHint().height());
  widget.setMap(BandMap::build(full.device, full.plan));
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    widget.render(&image);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintBandMap)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  setLogSink([](const std::string&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
