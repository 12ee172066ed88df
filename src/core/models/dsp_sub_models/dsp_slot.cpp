#include "models/dsp_sub_models/dsp_slot.h"

#include "models/model_json.h"

Slot::Item Slot::Item::fromJson(const JsonField& json) {
  Item item;
  item.min = json.at("min").asInt();
  item.max = json.at("max").asInt();
  item.zero = json.at("zero").asInt();
  item.value = json.at("value").asInt();
  return item;
}

nlohmann::ordered_json Slot::Item::toJson() const {
  return {{"min", min}, {"max", max}, {"zero", zero}, {"value", value}};
}

Slot::Flags Slot::Flags::fromJson(const JsonField& json) {
  Flags flags;
  flags.bwshift = Item::fromJson(json.at("bwshift"));
  flags.fshift = Item::fromJson(json.at("fshift"));
  flags.levshift = Item::fromJson(json.at("levshift"));
  return flags;
}

nlohmann::ordered_json Slot::Flags::toJson() const {
  return {{"bwshift", bwshift.toJson()}, {"fshift", fshift.toJson()}, {"levshift", levshift.toJson()}};
}

Slot Slot::fromJson(const JsonField& json) {
  Slot slot;
  slot.id = json.at("id").asInt();
  slot.enable = json.at("enable").asBool();
  slot.inNum = json.at("inNum").asInt();
  slot.inIndex = json.at("inIndex").asInt();
  slot.outIndex = json.at("outIndex").asInt();
  slot.bandIndex = json.at("bandIndex").asInt();
  slot.overlap = model_json::optionalBool(json, "overlap");
  if (auto flags = json.optional("flags")) slot.flags = Flags::fromJson(*flags);
  return slot;
}

nlohmann::ordered_json Slot::toJson() const {
  nlohmann::ordered_json json;
  json["id"] = id;
  json["enable"] = enable;
  json["inNum"] = inNum;
  json["inIndex"] = inIndex;
  json["outIndex"] = outIndex;
  json["bandIndex"] = bandIndex;
  json["overlap"] = model_json::orNull(overlap);
  json["flags"] = model_json::orNull(flags);
  return json;
}

Slot Slot::from(const Slot& source) {
  Slot copy = source;  // flags are held by value: the copy owns its own items
  copy.overlap.reset();
  return copy;
}
