/*
 * Reads and writes the full device configuration, adding to the field-by-field read a rule that
 * depends on the device type, and looks up inputs by name.
 */
#include "models/orv_device_dsp.h"

#include "utils/json_record.h"

OrvDeviceDsp OrvDeviceDsp::fromJson(const JsonField& json) {
  OrvDeviceDsp device = json_record::read<OrvDeviceDsp>(json);
  // Only USB devices have the shift flags, and they must say whether they support them.
  if (device.type != OrvDeviceType::DSPUSB) {
    // A value given for another device type is dropped, so it cannot make two configurations
    // compare unequal.
    device.supportUBflags.reset();
  } else if (!device.supportUBflags) {
    json.fail("supportUBflags: required for DSPUSB devices");
  }
  return device;
}

OrvDeviceDsp OrvDeviceDsp::fromJson(const nlohmann::json& json, const std::string& source) {
  return fromJson(JsonField(json, source));
}

nlohmann::ordered_json OrvDeviceDsp::toJson() const { return json_record::write(*this); }

std::int64_t OrvDeviceDsp::getInputIndexFromName(std::string_view text) const {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // A substring match: an empty text matches the first input, if there is one.
    if (inputs[i].name.find(text) != std::string::npos) return static_cast<std::int64_t>(i);
  }
  return 255;
}
