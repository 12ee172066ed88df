#include "models/dsp_sub_models/dsp_output.h"

#include <nlohmann/json.hpp>

std::string_view jsonName(OutputAttenuationType type) {
  return kOutputAttenuationTypeNames.at(static_cast<std::size_t>(type));
}
std::string toString(OutputAttenuationType type) { return "OutputAttenuationType." + std::string(jsonName(type)); }

namespace {

// Slope and AttenuationVhf share their keys.
template <class Range>
Range readRange(const JsonField& json) {
  Range range;
  range.support = json.at("support").asBool();
  range.userChange = json.at("userChange").asBool();
  range.min = json.at("min").asInt();
  range.max = json.at("max").asInt();
  range.step = json.at("step").asInt();
  range.value = json.at("value").asInt();
  return range;
}

template <class Range>
nlohmann::ordered_json writeRange(const Range& range) {
  return {{"support", range.support}, {"userChange", range.userChange}, {"min", range.min},
          {"max", range.max},         {"step", range.step},             {"value", range.value}};
}

}  // namespace

Output::Attenuation Output::Attenuation::fromJson(const JsonField& json) {
  Attenuation att;
  att.support = json.at("support").asBool();
  att.userChange = json.at("userChange").asBool();
  att.type = json.at("type").asEnum<OutputAttenuationType>(kOutputAttenuationTypeNames);
  att.min = json.at("min").asInt();
  att.max = json.at("max").asInt();
  att.step = json.at("step").asInt();
  att.floor = json.at("floor").asInt();
  att.value = json.at("value").asInt();
  return att;
}

nlohmann::ordered_json Output::Attenuation::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"type", jsonName(type)},
          {"min", min},         {"max", max},               {"step", step},
          {"floor", floor},     {"value", value}};
}

Output::Slope Output::Slope::fromJson(const JsonField& json) { return readRange<Slope>(json); }
nlohmann::ordered_json Output::Slope::toJson() const { return writeRange(*this); }

Output::AttenuationVhf Output::AttenuationVhf::fromJson(const JsonField& json) {
  return readRange<AttenuationVhf>(json);
}
nlohmann::ordered_json Output::AttenuationVhf::toJson() const { return writeRange(*this); }

Output Output::fromJson(const JsonField& json) {
  Output output;
  output.id = json.at("id").asInt();
  output.name = json.at("name").asString();
  output.att = Attenuation::fromJson(json.at("att"));
  output.slope = Slope::fromJson(json.at("slope"));
  output.attvhf = AttenuationVhf::fromJson(json.at("attvhf"));
  return output;
}

nlohmann::ordered_json Output::toJson() const {
  nlohmann::ordered_json json;
  json["id"] = id;
  json["name"] = name;
  json["att"] = att.toJson();
  json["slope"] = slope.toJson();
  json["attvhf"] = attvhf.toJson();
  return json;
}

// Every member is a value, so a plain copy shares nothing with the source.
Output Output::from(const Output& source) { return source; }
