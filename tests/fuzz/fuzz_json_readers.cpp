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

// What the reader accepted, its own writer must give back in a form it
// reads again to the same record.
template <class Record>
void readWriteRead(const nlohmann::json& json) {
  try {
    const nlohmann::json written = Record::fromJson(json, "fuzz.json").toJson();
    if (nlohmann::json(Record::fromJson(written, "fuzz.json").toJson()) != written) std::abort();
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
  readWriteRead<OrvDeviceDsp>(json);
  readWriteRead<CFG_versions>(json);
  readWriteRead<Channel_Plans>(json);
  readWriteRead<OrvDeviceCategoryList>(json);
  try {
    FactorySettings::fromJson(JsonField(json, "fuzz.json"));
  } catch (const DataError&) {
  }
  return 0;
}
