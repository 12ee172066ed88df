#pragma once
// The model a device operation works for, from the shipped description of
// `deviceId` (the "orv" devices folder), its layout and the channel plans;
// and the image of a unit of it that is someone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// The model's defaults on a unit who is someone: releases 12 and 20, serial
// 1234, a bar code, global password 321, user password `user`.
inline std::vector<std::uint8_t> unitImageOf(const UnitModel& unit, std::int64_t user = 0) {
  OrvDeviceDsp model = *unit.description;
  model.info.hw = 12;
  model.info.fw = 20;
  model.info.serial = 1234;
  model.info.barcode = "ORV-UNIT-B-00000001";
  model.info.psw_gbl = 321;
  model.info.psw_usr = user;
  return model.fromDeviceToBuffer(unit.layout, unit.plans->getPlan(0));
}
