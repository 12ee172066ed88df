// Decode and encode of each shipped USB model's image, with the log going
// nowhere. Run the Release build; the median of the repetitions is the figure.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

namespace {

const std::filesystem::path kConfigs = std::filesystem::path(ORV_BENCH_ASSETS) / "configs";

// A missing file throws with its path and malformed JSON throws from parse; nothing here catches
// either, so the program ends.
nlohmann::json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return nlohmann::json::parse(in);
}

// The image is laid out by this layout and plan, so decoding it must use the same pair.
struct UsbModel {
  OrvDeviceDsp description;
  cfg_version layout;
  Plan plan;
  DspImage image;
};

UsbModel load(std::int64_t deviceId) {
  const auto description =
      OrvDeviceDsp::fromJson(readJson(kConfigs / "devs/orv" / (std::to_string(deviceId) + ".json")), "description");
  const auto layouts = CFG_versions::fromJson(readJson(kConfigs / "cfg_versions.json"));
  const auto plans = Channel_Plans::fromJson(readJson(kConfigs / "channel_plans.json"));
  UsbModel model{description, layouts.getVersionFromName(description.cfgversion),
                 plans.getPlan(description.extras.plans.value), {}};
  // Encoding runs on a copy, so the description kept in the model stays as parsed whatever the
  // call changes.
  OrvDeviceDsp source = description;
  model.image = source.fromDeviceToBuffer(model.layout, model.plan);
  return model;
}

void decode(benchmark::State& state, std::int64_t deviceId) {
  const UsbModel model = load(deviceId);
  // Loading and this copy stay outside the timed loop. One target serves all iterations, so from
  // the second on, decoding overwrites the result of the one before.
  OrvDeviceDsp target = model.description;
  for (auto _ : state) {
    target.fromBufferToDevice(model.image, model.layout, model.plan);
    benchmark::DoNotOptimize(target.slots.data());
  }
}

void encode(benchmark::State& state, std::int64_t deviceId) {
  const UsbModel model = load(deviceId);
  OrvDeviceDsp source = model.description;
  for (auto _ : state) {
    // The image is built and destroyed inside the loop, so both costs count in the figure.
    DspImage image = source.fromDeviceToBuffer(model.layout, model.plan);
    benchmark::DoNotOptimize(image.data());
  }
}

void registerUsbModels() {
  const auto catalogue = readJson(kConfigs / "device_list_orvusb.json");
  for (const auto& category : catalogue.at("categories")) {
    for (const auto& entry : category.at("devices")) {
      if (entry.at("type") != "DSPUSB") continue;
      const std::int64_t id = entry.at("deviceId");
      // Loads the whole model just for its layout name, giving for id 210 "210/" and that name;
      // the benchmark gets only the id and loads again.
      const std::string name = std::to_string(id) + "/" + load(id).layout.name;
      benchmark::RegisterBenchmark(("decode/" + name).c_str(), decode, id)
          ->Repetitions(9)
          ->ReportAggregatesOnly(true);
      benchmark::RegisterBenchmark(("encode/" + name).c_str(), encode, id)
          ->Repetitions(9)
          ->ReportAggregatesOnly(true);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first because registering already loads and encodes each model. Registration in turn
  // must precede the run, which covers only what is registered by then.
  setLogSink([](const std::string&) {});
  registerUsbModels();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
