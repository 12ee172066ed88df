#include "models/dsp_sub_models/dsp_extras.h"

#include "models/model_json.h"

using model_json::asStringList;

Extras::RemoteDC Extras::RemoteDC::fromJson(const JsonField& json) {
  RemoteDC remoteDC;
  remoteDC.support = json.at("support").asBool();
  remoteDC.userChange = json.at("userChange").asBool();
  remoteDC.availables = json.at("availables").asIntArray();
  remoteDC.value = json.at("value").asInt();
  return remoteDC;
}

nlohmann::ordered_json Extras::RemoteDC::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"availables", availables}, {"value", value}};
}

Extras::FastAGC Extras::FastAGC::fromJson(const JsonField& json) {
  FastAGC fastagc;
  fastagc.support = json.at("support").asBool();
  fastagc.userChange = json.at("userChange").asBool();
  fastagc.value = json.at("value").asBool();
  return fastagc;
}

nlohmann::ordered_json Extras::FastAGC::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"value", value}};
}

Extras::Monitor Extras::Monitor::fromJson(const JsonField& json) {
  Monitor monitor;
  monitor.support = json.at("support").asBool();
  monitor.userChange = json.at("userChange").asBool();
  monitor.value = json.at("value").asBool();
  return monitor;
}

nlohmann::ordered_json Extras::Monitor::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"value", value}};
}

Extras::Autotuning Extras::Autotuning::fromJson(const JsonField& json) {
  Autotuning autotuning;
  autotuning.support = json.at("support").asBool();
  autotuning.userChange = json.at("userChange").asBool();
  autotuning.value = json.at("value").asInt();
  return autotuning;
}

nlohmann::ordered_json Extras::Autotuning::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"value", value}};
}

Extras::Lte Extras::Lte::fromJson(const JsonField& json) {
  Lte lte;
  lte.support = json.at("support").asBool();
  lte.userChange = json.at("userChange").asBool();
  lte.singleSet = json.at("singleSet").asBool();
  lte.availables = asStringList(json.at("availables"));
  lte.takefrom = json.at("takefrom").asInt();
  return lte;
}

nlohmann::ordered_json Extras::Lte::toJson() const {
  return {{"support", support},
          {"userChange", userChange},
          {"singleSet", singleSet},
          {"availables", availables},
          {"takefrom", takefrom}};
}

Extras::Plans Extras::Plans::fromJson(const JsonField& json) {
  Plans plans;
  plans.support = json.at("support").asBool();
  plans.userChange = json.at("userChange").asBool();
  plans.availables = asStringList(json.at("availables"));
  plans.value = json.at("value").asInt();
  return plans;
}

nlohmann::ordered_json Extras::Plans::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"availables", availables}, {"value", value}};
}

Extras::Fir Extras::Fir::fromJson(const JsonField& json) {
  Fir fir;
  fir.support = json.at("support").asBool();
  fir.userChange = json.at("userChange").asBool();
  fir.availables = asStringList(json.at("availables"));
  fir.value = json.at("value").asInt();
  return fir;
}

nlohmann::ordered_json Extras::Fir::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"availables", availables}, {"value", value}};
}

Extras::Threshold Extras::Threshold::fromJson(const JsonField& json) {
  Threshold threshold;
  threshold.support = json.at("support").asBool();
  threshold.userChange = json.at("userChange").asBool();
  threshold.singleSet = json.at("singleSet").asBool();
  threshold.min = json.at("min").asInt();
  threshold.max = json.at("max").asInt();
  threshold.value = json.at("value").asInt();
  return threshold;
}

nlohmann::ordered_json Extras::Threshold::toJson() const {
  return {{"support", support}, {"userChange", userChange}, {"singleSet", singleSet},
          {"min", min},         {"max", max},               {"value", value}};
}

Extras Extras::fromJson(const JsonField& json) {
  Extras extras;
  extras.name = json.at("name").asString();
  extras.remoteDC = RemoteDC::fromJson(json.at("remoteDC"));
  extras.fastagc = FastAGC::fromJson(json.at("fastagc"));
  extras.monitor = Monitor::fromJson(json.at("monitor"));
  extras.autotuning = Autotuning::fromJson(json.at("autotuning"));
  extras.lte = Lte::fromJson(json.at("lte"));
  extras.plans = Plans::fromJson(json.at("plans"));
  extras.fir = Fir::fromJson(json.at("fir"));
  extras.threshold = Threshold::fromJson(json.at("threshold"));
  return extras;
}

nlohmann::ordered_json Extras::toJson() const {
  nlohmann::ordered_json json;
  json["name"] = name;
  json["remoteDC"] = remoteDC.toJson();
  json["fastagc"] = fastagc.toJson();
  json["monitor"] = monitor.toJson();
  json["autotuning"] = autotuning.toJson();
  json["lte"] = lte.toJson();
  json["plans"] = plans.toJson();
  json["fir"] = fir.toJson();
  json["threshold"] = threshold.toJson();
  return json;
}

// Sub-records and their lists are values: the copy shares nothing with the source.
Extras Extras::from(const Extras& source) { return source; }
