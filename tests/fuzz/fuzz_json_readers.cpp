// The readers of the data files: a device description, the memory layouts,
// the channel plans, the catalogue and the factory settings. Any text is
// either read or refused with one DataError naming the file and key; what is
// read writes back to JSON that reads again to the same record.

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "models/orv_device_dsp.h"
#include "models/orv_device_list.h"
#include "screen/collaudo/factory_settings.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/json_field.h"

namespace {

template <class Read, class Write>
void readWriteRead(const nlohmann::json& json, Read read, Write write) {
  try {
    const auto first = read(json);
    const nlohmann::json written = write(first);
    // What the reader accepted, its own writer must give back in a form it accepts.
    if (write(read(written)) != written) std::abort();
  } catch (const DataError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setLogSink([](const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json json = nlohmann::json::parse(data, data + size, nullptr, false);
  if (json.is_discarded()) return 0;
  readWriteRead(
      json, [](const nlohmann::json& j) { return OrvDeviceDsp::fromJson(j, "fuzz.json"); },
      [](const OrvDeviceDsp& d) { return nlohmann::json(d.toJson()); });
  readWriteRead(
      json, [](const nlohmann::json& j) { return CFG_versions::fromJson(j, "fuzz.json"); },
      [](const CFG_versions& v) { return nlohmann::json(v.toJson()); });
  readWriteRead(
      json, [](const nlohmann::json& j) { return Channel_Plans::fromJson(j, "fuzz.json"); },
      [](const Channel_Plans& p) { return nlohmann::json(p.toJson()); });
  readWriteRead(
      json, [](const nlohmann::json& j) { return OrvDeviceCategoryList::fromJson(j, "fuzz.json"); },
      [](const OrvDeviceCategoryList& c) { return nlohmann::json(c.toJson()); });
  try {
    FactorySettings::fromJson(JsonField(json, "fuzz.json"));
  } catch (const DataError&) {
  }
  return 0;
}
