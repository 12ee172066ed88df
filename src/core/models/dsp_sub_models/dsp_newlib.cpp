/*
 * Copies the settings between JSON and the struct under the same four keys; the ordered JSON type
 * keeps them in the order listed.
 */
#include "models/dsp_sub_models/dsp_newlib.h"

#include <nlohmann/json.hpp>

Newlib Newlib::fromJson(const JsonField& json) {
  Newlib newLib;
  newLib.support = json.at("support").asBool();
  newLib.hwmin = json.at("hwmin").asInt();
  newLib.fwmin = json.at("fwmin").asInt();
  newLib.slotdab = json.at("slotdab").asIntArray();
  return newLib;
}

nlohmann::ordered_json Newlib::toJson() const {
  return {{"support", support}, {"hwmin", hwmin}, {"fwmin", fwmin}, {"slotdab", slotdab}};
}
