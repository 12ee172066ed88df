#include "models/orv_device_list.h"

#include <nlohmann/json.hpp>

#include "utils/debug_console.h"
#include "utils/json_helper.h"

OrvDeviceCategory OrvDeviceCategory::fromJson(const JsonField& json) {
  OrvDeviceCategory category;
  category.name = json.at("name").asString();
  for (const JsonField& entry : json.at("devices").asArray()) {
    category.devices.push_back(std::make_shared<OrvDevice>(OrvDevice::fromJson(entry)));
  }
  return category;
}

nlohmann::ordered_json OrvDeviceCategory::toJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& device : devices) list.push_back(device ? device->toJson() : nlohmann::ordered_json());
  return {{"name", name}, {"devices", list}};
}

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
  OrvDeviceCategoryList list;
  for (const JsonField& category : json.at("categories").asArray()) {
    list.categories.push_back(OrvDeviceCategory::fromJson(category));
  }
  return list;
}

OrvDeviceCategoryList OrvDeviceCategoryList::fromJson(const nlohmann::json& json, const std::string& source) {
  return fromJson(JsonField(json, source));
}

nlohmann::ordered_json OrvDeviceCategoryList::toJson() const {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const OrvDeviceCategory& category : categories) list.push_back(category.toJson());
  return {{"categories", list}};
}

OrvDeviceCategoryList OrvDeviceCategoryList::getFromJsonAsset(const std::string& path) {
  const nlohmann::json content = JsonHelper::getJsonFromAssets(path);
  logWarning("OrvDeviceCategory.getFromJsonAsset from file <" + path + ">: " + content.dump(), "orv_device_list");
  return fromJson(content, path);
}

std::string OrvDeviceCategoryList::nameOf(std::int64_t deviceId) const {
  for (const OrvDeviceCategory& category : categories) {
    for (const auto& entry : category.devices) {
      if (entry->deviceId == deviceId) return entry->name + " (" + std::to_string(deviceId) + ")";
    }
  }
  return "model " + std::to_string(deviceId);
}
