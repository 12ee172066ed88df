/*
 * Loads device descriptions and passes USB commands on for catalogue entries. Loading works in two
 * passes over one JSON document: the entry fields are read first to learn the type, and only a DSP
 * type goes on to the full parse. Failures in the first pass end in a log line and a null pointer,
 * while those in the second reach the caller.
 */
#include "models/orv_device.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "global_var.h"
#include "models/dsp_sub_models/dsp_info.h"
#include "models/orv_device_dsp.h"
#include "utils/debug_console.h"
#include "utils/json_helper.h"
#include "utils/json_record.h"
#include "utils/usb_utils.h"

namespace {
constexpr std::string_view kTag = "orv_device";

// The description's default passwords stay out of the log.
std::string contentForLog(const nlohmann::json& content) {
  if (!content.is_object() || !content.contains("info")) return content.dump();
  // The mask is applied to a copy, because the caller still parses the original content after
  // logging it.
  nlohmann::json masked = content;
  maskInfoPasswords(masked["info"]);
  return masked.dump();
}

}  // namespace

// The enum value is the position in the name table, so both must keep the same order; at() throws
// for a value beyond the table.
std::string_view jsonName(OrvDeviceType type) { return kOrvDeviceTypeNames.at(static_cast<std::size_t>(type)); }
std::string toString(OrvDeviceType type) { return "OrvDeviceType." + std::string(jsonName(type)); }

nlohmann::ordered_json OrvDevice::toJson() const { return json_record::write(*this); }

std::string OrvDevice::insertDevicesFolder(const std::string& path, const std::string& devicesFolder) {
  const std::size_t slash = path.rfind('/');
  // Without a slash the cut is 0 and the folder goes in front: "c.json" with "orv" gives
  // "orv/c.json".
  const std::size_t cut = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, cut) + devicesFolder + "/" + path.substr(cut);
}

std::shared_ptr<OrvDeviceDsp> OrvDevice::getFromJsonAsset(const std::string& path,
                                                          const std::string& devicesFolder) {
  const std::string fullPath = insertDevicesFolder(path, devicesFolder);
  nlohmann::json content;
  OrvDevice entry;
  try {
    content = JsonHelper::getJsonFromAssets(fullPath);
    logWarning("OrvDevice.getFromJsonAsset from file <" + fullPath + ">: " + contentForLog(content), kTag);
    logWarning("FINE FILE", kTag);
    // Takes just the entry's part of the document, enough to choose the branch below.
    entry = json_record::readPart<OrvDevice>(JsonField(content, fullPath));
  } catch (const std::exception&) {
    logError("ERRORE json", kTag);
    return nullptr;
  }
  logInfo("device type is " + toString(entry.type), kTag);
  switch (entry.type) {
    case OrvDeviceType::DSPNFC:
    case OrvDeviceType::TRQNFC:
    case OrvDeviceType::DSPBRDG:
    case OrvDeviceType::DSPUSB:
      // A malformed DSP part is the caller's to handle.
      return std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(content, fullPath));
    // Leaves the switch for the error log and null return below, since a Filter entry has no DSP
    // configuration to build.
    case OrvDeviceType::Filter:
      break;
  }
  logError("device type " + toString(entry.type) + " is unknown", kTag);
  return nullptr;
}

std::shared_ptr<OrvDeviceDsp> OrvDevice::getFromJsonAsset(const std::string& path) {
  return getFromJsonAsset(path, FlavorDefaults.devicesFolder);
}

std::vector<std::uint8_t> orvUsbDoSomething(const OrvDevice& device, const OrvUsbCmd& command,
                                            const std::vector<std::uint8_t>& data) {
  // A USB product ID has 16 bits, so 65535 passes and 65536 is refused. Checking before the cast
  // to int also keeps a large 64-bit ID from being narrowed into some other device's number.
  if (device.deviceId < 0 || device.deviceId > 0xFFFF) {
    logError("[USB COMMAND] " + device.name + ": device ID " + std::to_string(device.deviceId) +
                 " is not a USB product ID",
             kTag);
    throw LinkError(LinkFailure::other, "device ID " + std::to_string(device.deviceId) + " of " + device.name +
                                          " is not a USB product ID");
  }
  // The int argument selects the overload from utils/usb_utils.h; passing the device itself would
  // call this function again.
  return orvUsbDoSomething(static_cast<int>(device.deviceId), command, data);
}
