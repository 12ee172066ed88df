#pragma once
// The model a device operation works for, from the shipped description of
// `deviceId` (the "orv" devices folder), its layout and the channel plans.

#include <cstdint>
#include <memory>
#include <string>

#include "models/orv_device_dsp.h"
#include "operations/device_operations.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"

inline UnitModel unitModelOf(int deviceId, std::int64_t productId) {
  auto description = OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(deviceId) + ".json", "orv");
  const cfg_version layout = CFG_versions::getFromJsonAsset().getVersionFromName(description->cfgversion);
  auto plans = std::make_shared<const Channel_Plans>(Channel_Plans::getFromJsonAsset());
  return UnitModel{description->name, productId, description, layout, plans};
}

inline UnitModel unitModelOf(int deviceId) { return unitModelOf(deviceId, deviceId); }
