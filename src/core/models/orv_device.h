#pragma once
// A catalogue entry: a device model's name, number and how it is reached.
// The base of OrvDeviceDsp, the full configuration model.

#include <array>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "utils/json_fields.h"

class OrvDeviceDsp;
struct OrvUsbCmd;

enum class OrvDeviceType { DSPNFC, TRQNFC, Filter, DSPBRDG, DSPUSB };
inline constexpr std::array<std::string_view, 5> kOrvDeviceTypeNames = {"DSPNFC", "TRQNFC", "Filter", "DSPBRDG",
                                                                        "DSPUSB"};

// The JSON text ("DSPUSB") and the text form of logs ("OrvDeviceType.DSPUSB").
std::string_view jsonName(OrvDeviceType type);
std::string toString(OrvDeviceType type);
constexpr std::span<const std::string_view> enumNames(OrvDeviceType) { return kOrvDeviceTypeNames; }

class OrvDevice {
 public:
  OrvDevice() = default;
  OrvDevice(std::string name, std::int64_t deviceId, OrvDeviceType type)
      : name(std::move(name)), deviceId(deviceId), type(type) {}
  virtual ~OrvDevice() = default;
  OrvDevice(const OrvDevice&) = default;
  OrvDevice& operator=(const OrvDevice&) = default;
  OrvDevice(OrvDevice&&) = default;
  OrvDevice& operator=(OrvDevice&&) = default;

  std::string name;
  // Names the description file; for DSPUSB it is also the USB product ID (vendor 0x04D8).
  std::int64_t deviceId = 0;
  OrvDeviceType type = OrvDeviceType::DSPNFC;

  // A catalogue entry's keys (exact case).
  static constexpr auto jsonFields() {
    using json_fields::field;
    return std::tuple{field("name", &OrvDevice::name), field("deviceId", &OrvDevice::deviceId),
                      field("type", &OrvDevice::type)};
  }
  // An OrvDeviceDsp writes its full form.
  virtual nlohmann::ordered_json toJson() const;

  // Loads the description at `path` ("assets/configs/devs/<id>.json") from the
  // flavour's devices folder. Nothing when the file cannot be read, its entry
  // keys are wrong or its type is Filter; a malformed DSP part throws DataError.
  static std::shared_ptr<OrvDeviceDsp> getFromJsonAsset(const std::string& path);
  static std::shared_ptr<OrvDeviceDsp> getFromJsonAsset(const std::string& path, const std::string& devicesFolder);

  // "a/b/c.json" with folder "orv" gives "a/b/orv/c.json".
  static std::string insertDevicesFolder(const std::string& path, const std::string& devicesFolder);

  // Compares the entry fields only.
  bool operator==(const OrvDevice& other) const = default;
};

// orvUsbDoSomething (utils/usb_utils.h) for a catalogue entry, whose device ID
// is the product ID. Throws LinkError.
std::vector<std::uint8_t> orvUsbDoSomething(const OrvDevice& device, const OrvUsbCmd& command,
                                            const std::vector<std::uint8_t>& data);
