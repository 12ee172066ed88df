/*
 * Loads the device catalogue from a JSON asset and looks models up by ID. Loading passes from the
 * asset through a JsonField, which carries the source name, to json_record. Names build on find,
 * and installedModelName joins loading and naming while turning failures into a plain text.
 */
#include "models/orv_device_list.h"

#include "global_var.h"
#include "utils/debug_console.h"
#include "utils/json_helper.h"
#include "utils/json_record.h"

nlohmann::ordered_json OrvDeviceCategory::toJson() const { return json_record::write(*this); }

// Compares the pointed-to entries in order. Identical pointers, two nulls included, pass at once;
// a null against an entry makes the categories differ.
bool OrvDeviceCategory::operator==(const OrvDeviceCategory& other) const {
  if (name != other.name || devices.size() != other.devices.size()) return false;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const auto& mine = devices[i];
    const auto& theirs = other.devices[i];
    if (mine == theirs) continue;
    if (!mine || !theirs || !(*mine == *theirs)) return false;
  }
  return true;
}

OrvDeviceCategoryList OrvDeviceCategoryList::fromJson(const JsonField& json) {
  return json_record::read<OrvDeviceCategoryList>(json);
}

OrvDeviceCategoryList OrvDeviceCategoryList::fromJson(const nlohmann::json& json, const std::string& source) {
  return fromJson(JsonField(json, source));
}

nlohmann::ordered_json OrvDeviceCategoryList::toJson() const { return json_record::write(*this); }

OrvDeviceCategoryList OrvDeviceCategoryList::getFromJsonAsset(const std::string& path) {
  const nlohmann::json content = JsonHelper::getJsonFromAssets(path);
  logWarning("OrvDeviceCategory.getFromJsonAsset from file <" + path + ">: " + content.dump(), "orv_device_list");
  return fromJson(content, path);
}

// The catalogue keeps ownership, so the pointer must not outlive it. Entries are dereferenced and
// must not be null.
const OrvDevice* OrvDeviceCategoryList::find(std::int64_t deviceId) const {
  for (const OrvDeviceCategory& category : categories) {
    for (const auto& entry : category.devices) {
      if (entry->deviceId == deviceId) return entry.get();
    }
  }
  return nullptr;
}

std::string OrvDeviceCategoryList::nameOf(std::int64_t deviceId) const {
  if (const OrvDevice* entry = find(deviceId)) return entry->name + " (" + std::to_string(deviceId) + ")";
  return "model " + std::to_string(deviceId);
}

std::string installedModelName(std::int64_t deviceId) {
  try {
    // Each call reads the asset again. The temporary catalogue may vanish afterwards because
    // nameOf returns its own string.
    return OrvDeviceCategoryList::getFromJsonAsset(FlavorDefaults.assetDevicesList).nameOf(deviceId);
  } catch (const std::exception&) {
    return "model " + std::to_string(deviceId);
  }
}
