#include "models/orv_device_dsp.h"

#include "models/model_json.h"

namespace {

template <class Record>
std::vector<Record> readRecords(const JsonField& list) {
  std::vector<Record> records;
  for (const JsonField& item : list.asArray()) records.push_back(Record::fromJson(item));
  return records;
}

}  // namespace

OrvDeviceDsp OrvDeviceDsp::fromJson(const JsonField& json) {
  OrvDeviceDsp device;
  static_cast<OrvDevice&>(device) = OrvDevice::fromJson(json);
  device.inputs = readRecords<Input>(json.at("inputs"));
  device.slotAvailableBands = json.at("slotAvailableBands").asIntArray();
  device.slots = readRecords<Slot>(json.at("slots"));
  device.outputs = readRecords<Output>(json.at("outputs"));
  device.extras = Extras::fromJson(json.at("extras"));
  device.info = Info::fromJson(json.at("info"));
  device.cfgversion = json.at("cfgversion").asString();
  device.nfconboard = json.at("nfconboard").asBool();
  device.link2manual = json.at("link2manual").asString();
  device.jumpNfcAck = json.at("jumpNfcAck").asBool();
  device.supportDAB = json.at("supportDAB").asBool();
  device.dsqCfgAddress = model_json::optionalString(json, "dsqCfgAddress");
  if (device.type == OrvDeviceType::DSPUSB) {
    auto flag = json.optional("supportUBflags");
    if (!flag) json.fail("supportUBflags: required for DSPUSB devices");
    device.supportUBflags = flag->asBool();
  }
  device.freqOffset = model_json::optionalInt(json, "freqOffset");
  device.newLib = Newlib::fromJson(json.at("newLib"));
  return device;
}

OrvDeviceDsp OrvDeviceDsp::fromJson(const nlohmann::json& json, const std::string& source) {
  return fromJson(JsonField(json, source));
}

nlohmann::ordered_json OrvDeviceDsp::toJson() const {
  nlohmann::ordered_json json = OrvDevice::toJson();
  json["inputs"] = model_json::listToJson(inputs);
  json["slotAvailableBands"] = slotAvailableBands;
  json["slots"] = model_json::listToJson(slots);
  json["outputs"] = model_json::listToJson(outputs);
  json["extras"] = extras.toJson();
  json["info"] = info.toJson();
  json["cfgversion"] = cfgversion;
  json["nfconboard"] = nfconboard;
  json["link2manual"] = link2manual;
  json["jumpNfcAck"] = jumpNfcAck;
  json["supportDAB"] = supportDAB;
  json["dsqCfgAddress"] = model_json::orNull(dsqCfgAddress);
  json["supportUBflags"] = model_json::orNull(supportUBflags);
  json["freqOffset"] = model_json::orNull(freqOffset);
  json["newLib"] = newLib.toJson();
  return json;
}

std::int64_t OrvDeviceDsp::getInputIndexFromName(std::string_view text) const {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name.find(text) != std::string::npos) return static_cast<std::int64_t>(i);
  }
  return 255;
}
