/*
 * Builds the starting data of the tests: layouts and plans read from the JSON assets, and a device
 * description and plans assembled in code. The assets are parsed again at each call and the
 * results belong to the caller, so a test may alter what it receives. A version name ties the
 * parts together: layout() looks it up among the shipped layouts and device() stores it in the
 * description as cfgversion. Two guard objects redirect the log for their lifetime through
 * setLogSink.
 */
#pragma once
// Shared fixtures of the codec and rules tests: the shipped layouts and plans,
// a compact description built in code, and a log capture.

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/json_record.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

namespace codec_fixtures {

// Silences the log for as long as it lives.
class NullLog {
 public:
  NullLog() { setLogSink([](const std::string&) {}); }
  // Sets an empty sink and does not bring back an earlier one, so a NullLog that ends inside the
  // life of a LogCapture also ends that capture.
  ~NullLog() { setLogSink({}); }
};

// ORV_FIXTURES_DIR has to come from the build as a string literal; the assets directory is
// expected two levels above it.
inline std::filesystem::path assetsDir() { return std::filesystem::path(ORV_FIXTURES_DIR) / ".." / ".." / "assets"; }

inline nlohmann::json readJson(const std::filesystem::path& path) {
  std::ifstream in(path);
  // Without this check a wrong path would surface as a parse error on empty input, which does not
  // name the file.
  if (!in) throw std::runtime_error("cannot open " + path.string());
  return nlohmann::json::parse(in);
}

inline CFG_versions shippedLayouts() { return CFG_versions::fromJson(readJson(assetsDir() / "configs/cfg_versions.json")); }
inline Channel_Plans shippedPlans() { return Channel_Plans::fromJson(readJson(assetsDir() / "configs/channel_plans.json")); }

inline cfg_version layout(const std::string& name) {
  // The loop refers to a data member of a temporary, which keeps the whole temporary alive until
  // the loop ends. The match is returned as a copy.
  for (const auto& version : shippedLayouts().versions) {
    if (version.name == name) return version;
  }
  throw std::runtime_error("no shipped layout " + name);
}

// The plan of the channel plan examples: E05–E12 from 177.5 MHz in 7 MHz
// steps (0–7), DAB 174–240 MHz (8), E21–E69 from 474 MHz in 8 MHz steps (9–57).
inline nlohmann::json ccirJson() {
  // lower and upper are plan-wide indexes and floor is the channel number at lower. Index 48 is
  // therefore channel 21 + (48 - 9) = 60, at 474 + 39 * 8 = 786 MHz.
  return nlohmann::json::parse(R"({
    "id": 0, "name": "CCIR",
    "vhf": {"floor": 5, "freqStart": 177.5, "freqStep": 7, "lower": 0, "prefix": "E", "upper": 7},
    "uhf": {"floor": 21, "freqStart": 474, "freqStep": 8, "lower": 9, "prefix": "E", "upper": 57},
    "dab": {"index": 8, "values": [174.0, 240.0]},
    "lte": {"index4G": 48, "index5G": 36}})");
}
inline Plan ccir() { return json_record::read<Plan>(JsonField(ccirJson(), "test plan")); }

// Two plans that number the UHF channels differently (OIRT starts them at 8).
inline std::shared_ptr<Channel_Plans> twoPlans() {
  // Starts from the CCIR plan and replaces the parts that differ. With one VHF channel fewer, DAB
  // moves to 7 and UHF to 8, so index 8 means DAB in one plan and channel 21 in the other. The lte
  // indexes drop by one as well and still name the same channels.
  nlohmann::json oirt = ccirJson();
  oirt["id"] = 1;
  oirt["name"] = "OIRT";
  oirt["vhf"] = {{"floor", 6}, {"freqStart", 178.0}, {"freqStep", 8}, {"lower", 0}, {"prefix", "R"}, {"upper", 6}};
  oirt["dab"] = {{"index", 7}, {"values", {174.0, 240.0}}};
  oirt["uhf"] = {{"floor", 21}, {"freqStart", 474}, {"freqStep", 8}, {"lower", 8}, {"prefix", "R"}, {"upper", 56}};
  oirt["lte"] = {{"index4G", 47}, {"index5G", 35}};
  nlohmann::json file{{"plans", {ccirJson(), oirt}}};
  return std::make_shared<Channel_Plans>(Channel_Plans::fromJson(file, "test plans"));
}

inline nlohmann::json inputJson(int id, const std::string& name, const std::string& type, bool support,
                                bool withSwitch = false) {
  // The ranges are the same for every input: threshold 40 to 90, attenuation 0 to 20. Tests can
  // change a value without looking up which input they have.
  nlohmann::json input = {
      {"id", id},
      {"name", name},
      {"type", type},
      {"support", support},
      {"lte", {{"support", true}, {"userChange", true}, {"value", 0}}},
      {"thres", {{"support", true}, {"userChange", true}, {"min", 40}, {"max", 90}, {"value", 60}}},
      {"att",
       {{"support", true}, {"userChange", true}, {"type", "ATTEN"}, {"min", 0}, {"max", 20}, {"step", 1}, {"floor", 0},
        {"value", 0}}},
      {"dc", {{"support", true}, {"userChange", true}, {"value", false}}},
      {"switchdab", nullptr}};
  // Replaces the null above, so an input without the switch still has the key.
  if (withSwitch) input["switchdab"] = {{"support", true}, {"value", false}};
  return input;
}

// Five inputs (positions = ids): "VHF/UHF", "UHF", "FM" (BAND), "DAB" (BAND,
// with its switch) and "AUX"; 32 disabled slots with shift flags; one output.
inline nlohmann::json descriptionJson(const std::string& cfgversion) {
  nlohmann::json slots = nlohmann::json::array();
  // Each shift starts at its own zero value, 2 for bwshift and 8 for the others, so an untouched
  // slot has no shift.
  for (int k = 0; k < 32; ++k) {
    slots.push_back({{"id", k},
                     {"enable", false},
                     {"inNum", 0},
                     {"inIndex", 0},
                     {"outIndex", 0},
                     {"bandIndex", 0},
                     {"flags",
                      {{"bwshift", {{"min", 0}, {"max", 4}, {"zero", 2}, {"value", 2}}},
                       {"fshift", {{"min", 0}, {"max", 15}, {"zero", 8}, {"value", 8}}},
                       {"levshift", {{"min", 0}, {"max", 15}, {"zero", 8}, {"value", 8}}}}}});
  }
  // In these nested braces a list made only of pairs that start with a string becomes an object,
  // and other lists become arrays. The extra pair of braces around the output is what makes
  // outputs an array with one element.
  return {
      {"name", "DSP TEST"},
      {"deviceId", 210},
      {"type", "DSPUSB"},
      {"inputs",
       {inputJson(0, "VHF/UHF", "VHFUHF", true), inputJson(1, "UHF", "UHF", true), inputJson(2, "FM", "BAND", true),
        inputJson(3, "DAB", "BAND", true, true), inputJson(4, "AUX", "VHFUHF", true)}},
      {"slotAvailableBands", {1, 2, 3}},
      {"slots", slots},
      {"outputs",
       {{{"id", 0},
         {"name", "OUT"},
         {"att",
          {{"support", true}, {"userChange", true}, {"type", "ATTEN"}, {"min", 0}, {"max", 20}, {"step", 1},
           {"floor", 0}, {"value", 0}}},
         {"slope", {{"support", true}, {"userChange", true}, {"min", 0}, {"max", 10}, {"step", 1}, {"value", 0}}},
         {"attvhf", {{"support", true}, {"userChange", true}, {"min", 0}, {"max", 15}, {"step", 1}, {"value", 0}}}}}},
      {"extras",
       {{"name", "Extras"},
        {"remoteDC", {{"support", true}, {"userChange", true}, {"availables", {12, 24}}, {"value", 0}}},
        {"fastagc", {{"support", true}, {"userChange", true}, {"value", false}}},
        {"monitor", {{"support", true}, {"userChange", true}, {"value", false}}},
        {"autotuning", {{"support", true}, {"userChange", true}, {"value", 0}}},
        {"lte",
         {{"support", true}, {"userChange", true}, {"singleSet", true}, {"availables", {"OFF", "5G", "4G"}},
          {"takefrom", 0}}},
        {"plans", {{"support", true}, {"userChange", true}, {"availables", {"CCIR", "OIRT"}}, {"value", 0}}},
        {"fir", {{"support", true}, {"userChange", true}, {"availables", {"AUTO", "MAN"}}, {"value", 0}}},
        {"threshold",
         {{"support", true}, {"userChange", true}, {"singleSet", false}, {"min", 40}, {"max", 90}, {"value", 60}}}}},
      {"info",
       {{"name", "Info"}, {"hw", 0}, {"fw", 0}, {"serial", 0}, {"barcode", ""}, {"psw_gbl", 0}, {"psw_usr", 0}}},
      {"cfgversion", cfgversion},
      {"nfconboard", false},
      {"link2manual", "https://example.invalid/manual"},
      {"jumpNfcAck", false},
      {"supportDAB", true},
      {"dsqCfgAddress", nullptr},
      {"supportUBflags", true},
      {"freqOffset", 100},
      {"newLib", {{"support", false}, {"hwmin", 0}, {"fwmin", 0}, {"slotdab", nlohmann::json::array()}}}};
}

inline OrvDeviceDsp device(const std::string& cfgversion) {
  // The second argument is a label for the source of the data, in the place where a file would be
  // named.
  return OrvDeviceDsp::fromJson(descriptionJson(cfgversion), "test description");
}

// Collects the log while it lives.
class LogCapture {
 public:
  LogCapture() {
    // The sink keeps a pointer to this object, which is why copying is deleted below: a copy would
    // not receive any lines, and its destructor would clear the sink of the original.
    setLogSink([this](const std::string& line) { lines_.push_back(line); });
  }
  ~LogCapture() { setLogSink({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  bool contains(const std::string& text) const {
    for (const auto& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The level colour code of the first line that contains the text, or 0.
  int levelOf(const std::string& text) const {
    for (const auto& line : lines_) {
      if (line.find(text) == std::string::npos) continue;
      // The marker searched for is seven characters long, and the two digits after it are the
      // colour code, such as 33 or 31. The method depends on this exact line format.
      const auto at = line.find("]\x1b[0m\x1b[");
      return std::stoi(line.substr(at + 7, 2));
    }
    return 0;
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// A shipped model's description with every filter off.
inline OrvDeviceDsp shippedModelWithoutFilters(int id) {
  OrvDeviceDsp device =
      OrvDeviceDsp::fromJson(readJson(assetsDir() / "configs/devs/orv" / (std::to_string(id) + ".json")));
  // Only the enable flag is cleared; channels, inputs and shifts stay as the shipped file has
  // them, so enabling a slot again brings back its old settings.
  for (Slot& slot : device.slots) slot.enable = false;
  return device;
}

}  // namespace codec_fixtures
