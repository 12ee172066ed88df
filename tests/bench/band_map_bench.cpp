// A full configuration (32 filters, some converting, some overlapping, an LTE
// limit): building its band map, painting it into an 800-pixel-wide image
// offscreen (aim: < 2 ms), and writing its installation report as a PDF file
// (aim: < 300 ms). Run the Release build; the median of the repetitions is
// the figure.

#include "models/band_map.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace {

const std::filesystem::path kConfigs = std::filesystem::path(ORV_BENCH_ASSETS) / "configs";

// A file that cannot be opened leaves the stream unreadable, so the parse throws instead of
// returning an empty object.
nlohmann::json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

struct FullMap {
  OrvDeviceDsp device;
  Plan plan;
};

// Loads the device and plan from disk, then overwrites every slot. Each benchmark calls this
// before its timed loop, so file reading and JSON parsing stay out of the figures.
FullMap fullMap() {
  // front() requires the plans file to hold at least one plan.
  FullMap full{OrvDeviceDsp::fromJson(readJson(kConfigs / "devs/orv/210.json"), "description"),
               Channel_Plans::fromJson(readJson(kConfigs / "channel_plans.json")).plans.front()};
  for (Input& input : full.device.inputs) input.lte.value = 2;
  std::int64_t k = 0;
  for (Slot& slot : full.device.slots) {
    slot.enable = true;
    slot.inNum = 1;
    // Input and output indices advance by different steps, so most slots convert: k = 0 gives 9 to
    // 9, k = 1 gives 10 to 16, and k = 7 wraps to give 16 to 13.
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

#include "report/installation_report.h"
#include "report/report_pdf.h"
#include "widgets/dsp_widgets/band_map_widget.h"

namespace {

void BM_BuildBandMap(benchmark::State& state) {
  const FullMap full = fullMap();
  // DoNotOptimize keeps the compiler from dropping the unused result.
  for (auto _ : state) benchmark::DoNotOptimize(BandMap::build(full.device, full.plan));
}
BENCHMARK(BM_BuildBandMap)->Unit(benchmark::kMicrosecond);

void BM_PaintBandMap(benchmark::State& state) {
  const FullMap full = fullMap();
  BandMapWidget widget;
  widget.resize(800, widget.minimumSizeHint().height());
  // The map is built once here, so the loop times painting alone.
  widget.setMap(BandMap::build(full.device, full.plan));
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    widget.render(&image);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PaintBandMap)->Unit(benchmark::kMicrosecond);

// Each repetition times both building the report and writing it, overwriting the same temporary
// file.
void BM_WriteReport(benchmark::State& state) {
  FullMap full = fullMap();
  full.device.info.serial = 1234;
  const ReportDetails details{"Via Roma 12, Torino", "Condominio Aurora", "M. Rossi", std::string(600, 'n')};
  const std::string path = (std::filesystem::temp_directory_path() / "orvusb-report-bench.pdf").string();
  std::tm when{};
  for (auto _ : state) {
    const InstallationReport report = InstallationReport::build(full.device, full.plan, details, {}, when, "bench");
    // A result that tests true means the write failed.
    if (writeReportPdf(path, report)) state.SkipWithError("report not written");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteReport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication constructor, which picks the platform plugin; offscreen needs no
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  // Discards log messages.
  setLogSink([](const std::string&) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
