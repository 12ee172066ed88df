// A memory image read from a unit, decoded against each shipped layout with
// a shipped model of that layout (the first byte picks the layout): the
// decoder and the password reader either succeed or throw one DecodeError; a
// decoded model encodes again or throws one DecodeError.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "fuzz_assets.h"
#include "utils/decode_error.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

namespace {

struct Layout {
  cfg_version version;
  OrvDeviceDsp model;
};

struct Shipped {
  std::vector<Layout> layouts;
  Plan plan;
};

// One USB model per layout, in the order of the first byte's choice.
const char* const kModelOfLayout[] = {"211", "210", "212"};

const Shipped& shipped() {
  static const Shipped data = [] {
    const CFG_versions versions = CFG_versions::fromJson(fuzz_assets::read("configs/cfg_versions.json"));
    const Channel_Plans plans = Channel_Plans::fromJson(fuzz_assets::read("configs/channel_plans.json"));
    std::vector<Layout> layouts;
    for (const char* id : kModelOfLayout) {
      OrvDeviceDsp model = OrvDeviceDsp::fromJson(fuzz_assets::read(std::string("configs/devs/orv/") + id + ".json"));
      for (const cfg_version& version : versions.versions) {
        if (version.name == model.cfgversion) layouts.push_back({version, model});
      }
    }
    return Shipped{layouts, plans.plans.front()};
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setLogSink([](const std::string&) {});
  shipped();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Shipped& all = shipped();
  const Layout& layout = all.layouts[data[0] % all.layouts.size()];
  const std::span<const std::uint8_t> image(data + 1, size - 1);
  try {
    OrvDeviceDsp::getPswUsrOnly(layout.version, image);
  } catch (const DecodeError&) {
  }
  OrvDeviceDsp model = layout.model;
  try {
    model.fromBufferToDevice(image, layout.version, all.plan);
  } catch (const DecodeError&) {
    return 0;
  }
  try {
    model.fromDeviceToBuffer(layout.version, all.plan);
  } catch (const DecodeError&) {
  }
  return 0;
}
