#include "models/dsp_sub_models/dsp_input.h"

#include "models/model_json.h"

std::string_view jsonName(InputType type) { return kInputTypeNames.at(static_cast<std::size_t>(type)); }
std::string toString(InputType type) { return "InputType." + std::string(jsonName(type)); }

std::string_view jsonName(InputAttenuationType type) {
  return kInputAttenuationTypeNames.at(static_cast<std::size_t>(type));
}
std::string toString(InputAttenuationType type) { return "InputAttenuationType." + std::string(jsonName(type)); }

Input::Lte Input::Lte::fromJson(const JsonField& json) {
  Lte lte;
  lte.support = json.at("support").asBool();
  lte.userChange = json.at("userChange").asBool();
  lte.value = json.at("value").asInt();
  return lte;
}

nlohmann::ordered_json Input::Lte::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"value", value}};
}

Input::Threshold Input::Threshold::fromJson(const JsonField& json) {
  Threshold thres;
  thres.support = json.at("support").asBool();
  thres.userChange = json.at("userChange").asBool();
  thres.min = json.at("min").asInt();
  thres.max = json.at("max").asInt();
  thres.value = json.at("value").asInt();
  return thres;
}

nlohmann::ordered_json Input::Threshold::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"min", min}, {"max", max}, {"value", value}};
}

Input::Attenuation Input::Attenuation::fromJson(const JsonField& json) {
  Attenuation att;
  att.support = json.at("support").asBool();
  att.userChange = json.at("userChange").asBool();
  att.type = json.at("type").asEnum<InputAttenuationType>(kInputAttenuationTypeNames);
  att.min = json.at("min").asInt();
  att.max = json.at("max").asInt();
  att.step = json.at("step").asInt();
  att.floor = json.at("floor").asInt();
  att.value = json.at("value").asInt();
  return att;
}

nlohmann::ordered_json Input::Attenuation::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"type", jsonName(type)},
          {"min", min},         {"max", max},               {"step", step},
          {"floor", floor},     {"value", value}};
}

Input::Dc Input::Dc::fromJson(const JsonField& json) {
  Dc dc;
  dc.support = json.at("support").asBool();
  dc.userChange = json.at("userChange").asBool();
  dc.value = json.at("value").asBool();
  return dc;
}

nlohmann::ordered_json Input::Dc::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"value", value}};
}

Input::SwitchDab Input::SwitchDab::fromJson(const JsonField& json) {
  SwitchDab sw;
  sw.support = json.at("support").asBool();
  sw.value = json.at("value").asBool();
  return sw;
}

nlohmann::ordered_json Input::SwitchDab::toJson() const { return {{"support", support}, {"value", value}}; }

Input Input::fromJson(const JsonField& json) {
  Input input;
  input.id = json.at("id").asInt();
  input.name = json.at("name").asString();
  input.type = json.at("type").asEnum<InputType>(kInputTypeNames);
  input.support = json.at("support").asBool();
  input.lte = Lte::fromJson(json.at("lte"));
  input.thres = Threshold::fromJson(json.at("thres"));
  input.att = Attenuation::fromJson(json.at("att"));
  input.dc = Dc::fromJson(json.at("dc"));
  if (auto sw = json.optional("switchdab")) input.switchdab = SwitchDab::fromJson(*sw);
  return input;
}

nlohmann::ordered_json Input::toJson() const {
  nlohmann::ordered_json json;
  json["id"] = id;
  json["name"] = name;
  json["type"] = jsonName(type);
  json["support"] = support;
  json["lte"] = lte.toJson();
  json["thres"] = thres.toJson();
  json["att"] = att.toJson();
  json["dc"] = dc.toJson();
  json["switchdab"] = model_json::orNull(switchdab);
  return json;
}

void Input::setInputTypeIndex(std::int64_t index) {
  if (index >= 0 && index < static_cast<std::int64_t>(kInputTypeNames.size())) {
    type = static_cast<InputType>(index);
  }
}

std::int64_t Input::getInputTypeIndex() const {
  switch (type) {
    case InputType::VHF:
      return 1;
    case InputType::UHF:
      return 2;
    case InputType::VHFUHF:
      return 3;
    case InputType::BAND:
      return 4;
    case InputType::UNDEFINED:
    case InputType::SAT:
      break;
  }
  return 0;
}
