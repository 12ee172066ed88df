#pragma once
// The device catalogue: named categories of device models, in display order.
// A category whose name contains "NO NFC" is hidden by the browser; the one
// whose name contains "USB" lists the models attached by USB.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "models/orv_device.h"
#include "utils/json_field.h"
#include "utils/json_fields.h"

struct OrvDeviceCategory {
  std::string name;
  // Reading creates plain OrvDevice entries.
  std::vector<std::shared_ptr<OrvDevice>> devices;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("name", &OrvDeviceCategory::name), field("devices", &OrvDeviceCategory::devices)};
  }
  nlohmann::ordered_json toJson() const;

  // Entries compare by their entry fields.
  bool operator==(const OrvDeviceCategory& other) const;
};

struct OrvDeviceCategoryList {
  std::vector<OrvDeviceCategory> categories;

  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("categories", &OrvDeviceCategoryList::categories)};
  }
  static OrvDeviceCategoryList fromJson(const JsonField& json);
  static OrvDeviceCategoryList fromJson(const nlohmann::json& json, const std::string& source = "JSON");
  nlohmann::ordered_json toJson() const;

  // Reads the catalogue file; any fault throws DataError, no partial catalogue.
  static OrvDeviceCategoryList getFromJsonAsset(const std::string& path);

  bool operator==(const OrvDeviceCategoryList& other) const = default;

  // The first entry with that ID; nothing when there is none.
  const OrvDevice* find(std::int64_t deviceId) const;
  // "DSP 5E USB (210)": the name of the first entry with that ID, or "model 210".
  std::string nameOf(std::int64_t deviceId) const;
};

// nameOf in the installed catalogue; "model 210" when it cannot be read.
std::string installedModelName(std::int64_t deviceId);
