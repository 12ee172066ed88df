#include "models/dsp_sub_models/dsp_info.h"

#include <nlohmann/json.hpp>

Info Info::fromJson(const JsonField& json) {
  Info info;
  info.name = json.at("name").asString();
  info.hw = json.at("hw").asInt();
  info.fw = json.at("fw").asInt();
  info.serial = json.at("serial").asInt();
  info.barcode = json.at("barcode").asString();
  info.psw_gbl = json.at("psw_gbl").asInt();
  info.psw_usr = json.at("psw_usr").asInt();
  return info;
}

nlohmann::ordered_json Info::toJson() const {
  return {{"name", name},       {"hw", hw},           {"fw", fw},          {"serial", serial},
          {"barcode", barcode}, {"psw_gbl", psw_gbl}, {"psw_usr", psw_usr}};
}

nlohmann::ordered_json Info::toLogJson() const {
  nlohmann::ordered_json json = toJson();
  maskInfoPasswords(json);
  return json;
}

namespace {

template <class Json>
void maskPasswords(Json& info) {
  if (!info.is_object()) return;
  for (const char* key : {"psw_gbl", "psw_usr"}) {
    if (info.contains(key)) info[key] = "***";
  }
}

}  // namespace

void maskInfoPasswords(nlohmann::json& info) { maskPasswords(info); }
void maskInfoPasswords(nlohmann::ordered_json& info) { maskPasswords(info); }
