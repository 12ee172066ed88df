/*
 * Checks how a device description travels from JSON into an OrvDeviceDsp and back. Most tests
 * start from the object built by smallDescription(), read it with fromJson, and then compare
 * fields, write it out with toJson, or damage one key and compare the error text. Others cover
 * copies of slots and extras, the mapping between input types and indices, and the lookup of an
 * input by name. The last test sends the JSON files of the assets folder through the same read and
 * write.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "models/orv_device_dsp.h"
#include "utils/file_asset_store.h"
#include "utils/data_error.h"

namespace {

using nlohmann::json;

// A small but complete description: two inputs (one with a DAB switch), one
// output, two slots (one with shift flags).
json smallDescription() {
  // The gaps are deliberate test data: "switchdab" of input 0 is null, slot 1 has no "overlap" or
  // "flags", and "dsqCfgAddress" and "freqOffset" are left out. Tests below count on these gaps
  // and on the numbers, so a change here has to be followed there. Each call parses anew, so a
  // test may alter its object freely.
  return json::parse(R"({
    "name": "DSP 2E", "deviceId": 7, "type": "DSPUSB",
    "inputs": [
      {"id": 0, "name": "UHF", "type": "UHF", "support": true,
       "lte": {"support": true, "userChange": true, "value": 1},
       "thres": {"support": true, "userChange": true, "min": 40, "max": 80, "value": 60},
       "att": {"support": true, "userChange": true, "type": "ATTEN", "min": 0, "max": 20, "step": 1, "floor": 0, "value": 3},
       "dc": {"support": true, "userChange": false, "value": true},
       "switchdab": null},
      {"id": 1, "name": "DAB", "type": "BAND", "support": false,
       "lte": {"support": false, "userChange": false, "value": 0},
       "thres": {"support": false, "userChange": false, "min": 40, "max": 80, "value": 60},
       "att": {"support": true, "userChange": true, "type": "VALUES4", "min": 0, "max": 2, "step": 1, "floor": 0, "value": 1},
       "dc": {"support": false, "userChange": false, "value": false},
       "switchdab": {"support": true, "value": true}}
    ],
    "slotAvailableBands": [1, 2],
    "slots": [
      {"id": 0, "enable": true, "inNum": 0, "inIndex": 12, "outIndex": 14, "bandIndex": 1, "overlap": true,
       "flags": {"bwshift": {"min": 0, "max": 4, "zero": 2, "value": 3},
                 "fshift": {"min": 0, "max": 15, "zero": 8, "value": 6},
                 "levshift": {"min": 2, "max": 14, "zero": 8, "value": 9}}},
      {"id": 1, "enable": false, "inNum": 0, "inIndex": 0, "outIndex": 0, "bandIndex": 0}
    ],
    "outputs": [
      {"id": 0, "name": "OUT",
       "att": {"support": true, "userChange": true, "type": "LEVEL", "min": 0, "max": 25, "step": 1, "floor": 95, "value": 10},
       "slope": {"support": true, "userChange": true, "min": 0, "max": 10, "step": 1, "value": 2},
       "attvhf": {"support": false, "userChange": false, "min": 0, "max": 15, "step": 1, "value": 0}}
    ],
    "extras": {
      "name": "Extras",
      "remoteDC": {"support": true, "userChange": true, "availables": [12, 24], "value": 1},
      "fastagc": {"support": true, "userChange": true, "value": true},
      "monitor": {"support": true, "userChange": false, "value": false},
      "autotuning": {"support": false, "userChange": false, "value": 2},
      "lte": {"support": true, "userChange": true, "singleSet": true, "availables": ["OFF", "5G", "4G"], "takefrom": 0},
      "plans": {"support": true, "userChange": true, "availables": ["CCIR", "CCIR 700"], "value": 1},
      "fir": {"support": true, "userChange": true, "availables": ["AUTO", "MAN"], "value": 0},
      "threshold": {"support": true, "userChange": true, "singleSet": false, "min": 40, "max": 80, "value": 55}
    },
    "info": {"name": "Info", "hw": 11, "fw": 31, "serial": 513, "barcode": "ORV123", "psw_gbl": 0, "psw_usr": 0},
    "cfgversion": "versione5", "nfconboard": false, "link2manual": "", "jumpNfcAck": true, "supportDAB": false,
    "supportUBflags": true,
    "newLib": {"support": true, "hwmin": 10, "fwmin": 30, "slotdab": [1]}
  })");
}

// fromJson is handed parsed JSON, so this path is not opened here. It is the label that error
// messages start with.
const std::string kSource = "assets/configs/devs/orv/7.json";

TEST(OrvDeviceDsp, ReadsEveryRecord) {
  const OrvDeviceDsp device = OrvDeviceDsp::fromJson(smallDescription(), kSource);
  EXPECT_EQ(device.type, OrvDeviceType::DSPUSB);
  ASSERT_EQ(device.inputs.size(), 2u);
  EXPECT_EQ(device.inputs[0].type, InputType::UHF);
  EXPECT_EQ(device.inputs[0].att.value, 3);
  EXPECT_TRUE(device.inputs[0].dc.value);
  // An explicit null reads the same as a key that is left out: both give an empty optional.
  EXPECT_FALSE(device.inputs[0].switchdab.has_value());
  ASSERT_TRUE(device.inputs[1].switchdab.has_value());
  EXPECT_TRUE(device.inputs[1].switchdab->value);
  EXPECT_EQ(device.inputs[1].att.type, InputAttenuationType::VALUES4);
  EXPECT_EQ(device.slotAvailableBands, (std::vector<std::int64_t>{1, 2}));
  // Comparing with a filled optional checks in one step that the key was read and that it is true.
  // A bare truth test would also pass for a stored false.
  EXPECT_EQ(device.slots[0].overlap, std::optional<bool>(true));
  // ASSERT, not EXPECT: the next line goes through the optional, which must not happen when it is
  // empty.
  ASSERT_TRUE(device.slots[0].flags.has_value());
  EXPECT_EQ(device.slots[0].flags->fshift.value, 6);
  EXPECT_FALSE(device.slots[1].overlap.has_value());
  EXPECT_FALSE(device.slots[1].flags.has_value());
  EXPECT_EQ(device.outputs[0].att.type, OutputAttenuationType::LEVEL);
  EXPECT_EQ(device.extras.remoteDC.availables, (std::vector<std::int64_t>{12, 24}));
  EXPECT_EQ(device.extras.lte.availables[1], "5G");
  EXPECT_EQ(device.extras.plans.value, 1);
  EXPECT_EQ(device.info.serial, 513);
  EXPECT_EQ(device.info.barcode, "ORV123");
  EXPECT_EQ(device.cfgversion, "versione5");
  EXPECT_TRUE(device.jumpNfcAck);
  EXPECT_FALSE(device.dsqCfgAddress.has_value());
  EXPECT_EQ(device.supportUBflags, std::optional<bool>(true));
  EXPECT_FALSE(device.freqOffset.has_value());  // key left out of the file
  EXPECT_EQ(device.newLib.slotdab, (std::vector<std::int64_t>{1}));
  // This pointer is separate from extras.plans, which was filled from the JSON. Reading a
  // description leaves it null.
  EXPECT_EQ(device.plans, nullptr);
}

TEST(OrvDeviceDsp, WritesEveryKeyInOrderWithAbsentOptionalsAsNull) {
  // ordered_json keeps keys in the order they were inserted, while plain json sorts them by name.
  // The order check below would mean nothing with the plain type.
  const nlohmann::ordered_json out = OrvDeviceDsp::fromJson(smallDescription(), kSource).toJson();
  std::vector<std::string> keys;
  for (const auto& item : out.items()) keys.push_back(item.key());
  // "dsqCfgAddress" and "freqOffset" are in the list although the input has neither, so the writer
  // puts out a fixed set of keys whatever was read.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "deviceId", "type", "inputs", "slotAvailableBands", "slots",
                                            "outputs", "extras", "info", "cfgversion", "nfconboard", "link2manual",
                                            "jumpNfcAck", "supportDAB", "dsqCfgAddress", "supportUBflags",
                                            "freqOffset", "newLib"}));
  // Presence and null are checked apart, because the key has to be written even when there is no
  // value for it.
  EXPECT_TRUE(out["inputs"][0].contains("switchdab"));
  EXPECT_TRUE(out["inputs"][0]["switchdab"].is_null());
  EXPECT_EQ(out["inputs"][1]["switchdab"], (nlohmann::ordered_json{{"support", true}, {"value", true}}));
  EXPECT_TRUE(out["slots"][1]["overlap"].is_null());
  EXPECT_TRUE(out["slots"][1]["flags"].is_null());
  EXPECT_TRUE(out["freqOffset"].is_null());
  EXPECT_TRUE(out["dsqCfgAddress"].is_null());
  EXPECT_EQ(out["inputs"][0]["type"], "UHF");
  EXPECT_EQ(out["outputs"][0]["att"]["type"], "LEVEL");

  // Apart from the optional keys written as null, the file comes back unchanged.
  json expected = smallDescription();
  // These four keys are the ones smallDescription() leaves out. "switchdab" of input 0 needs no
  // line here, as it is already null in the input.
  expected["slots"][1]["overlap"] = nullptr;
  expected["slots"][1]["flags"] = nullptr;
  expected["dsqCfgAddress"] = nullptr;
  expected["freqOffset"] = nullptr;
  // Dumping and parsing again turns the ordered object into the sorted type of expected, so this
  // comparison covers keys and values but not their order, which was checked above.
  EXPECT_EQ(json::parse(out.dump()), expected);
}

// Each row damages one key and expects the read to throw with the path of that key. A JSON pointer
// such as /slots/0/flags/fshift/zero comes back in the message as slots[0].flags.fshift.zero.
TEST(OrvDeviceDsp, MalformedDescriptionsAreRejectedWholeNamingTheKeyPath) {
  struct Case {
    std::string pointer;
    json value;  // discarded: the key is removed
    std::string error;
  };
  // Removal needs a marker of its own, because null is itself a value under test, as in the rows
  // for "takefrom" and "supportUBflags".
  const json remove = json::value_t::discarded;
  // Types are matched strictly. 7.0 and 12.0 are refused as integers although they are whole
  // numbers, 1 and 0 do not pass for true and false, and type names must match in case. An
  // optional key may be missing, but once present with a value it must have the right type, as the
  // "dsqCfgAddress" and "freqOffset" rows show.
  const std::vector<Case> cases{
      {"/deviceId", 7.0, "deviceId: expected an integer"},
      {"/type", "dspusb", "type: unknown value \"dspusb\""},
      {"/inputs/0/type", "uhf", "inputs[0].type: unknown value \"uhf\""},
      {"/inputs/0/lte/value", remove, "inputs[0].lte.value: missing"},
      {"/inputs/1/switchdab", json{{"support", true}}, "inputs[1].switchdab.value: missing"},
      {"/inputs/1/att/type", "VALUES5", "inputs[1].att.type: unknown value \"VALUES5\""},
      {"/inputs/0/dc/value", 1, "inputs[0].dc.value: expected true or false"},
      {"/inputs/0/thres/max", "80", "inputs[0].thres.max: expected an integer"},
      {"/inputs", json::object(), "inputs: expected an array"},
      {"/slotAvailableBands/1", 2.5, "slotAvailableBands[1]: expected an integer"},
      {"/slots/1/enable", "false", "slots[1].enable: expected true or false"},
      {"/slots/0/overlap", 0, "slots[0].overlap: expected true or false"},
      {"/slots/0/flags/fshift/zero", remove, "slots[0].flags.fshift.zero: missing"},
      {"/slots/0/flags/levshift", json::array(), "slots[0].flags.levshift: expected an object"},
      {"/outputs/0/att/type", "VALUES4", "outputs[0].att.type: unknown value \"VALUES4\""},
      {"/outputs/0/attvhf/step", remove, "outputs[0].attvhf.step: missing"},
      {"/extras/remoteDC/availables/0", 12.0, "extras.remoteDC.availables[0]: expected an integer"},
      {"/extras/plans/availables/1", 700, "extras.plans.availables[1]: expected a string"},
      {"/extras/lte/takefrom", nullptr, "extras.lte.takefrom: expected an integer"},
      {"/extras/threshold/singleSet", remove, "extras.threshold.singleSet: missing"},
      {"/extras/fastagc", remove, "extras.fastagc: missing"},
      {"/info", json::array(), "info: expected an object"},
      {"/info/psw_usr", -1.5, "info.psw_usr: expected an integer"},
      {"/cfgversion", 3, "cfgversion: expected a string"},
      {"/dsqCfgAddress", 516096, "dsqCfgAddress: expected a string"},
      {"/freqOffset", "100", "freqOffset: expected an integer"},
      {"/supportUBflags", nullptr, "supportUBflags: required for DSPUSB devices"},
      {"/supportUBflags", remove, "supportUBflags: required for DSPUSB devices"},
      {"/newLib/slotdab", json::array({"8"}), "newLib.slotdab[0]: expected an integer"},
      {"/newLib", remove, "newLib: missing"},
  };
  for (const Case& c : cases) {
    // A new object for each row keeps the damage of one row from reaching the next, where an
    // earlier fault could be reported first.
    json description = smallDescription();
    const json::json_pointer pointer(c.pointer);
    if (c.value.is_discarded()) {
      // The last part of the pointer is erased from its parent as an object key. This works for
      // rows that remove a named key. It would not work for an array element, since back() is text
      // and not an index.
      description[pointer.parent_pointer()].erase(pointer.back());
    } else {
      // Assigning through a pointer creates a key that is not there yet, which is how the rows for
      // "dsqCfgAddress" and "freqOffset" add theirs.
      description[pointer] = c.value;
    }
    try {
      OrvDeviceDsp::fromJson(description, kSource);
      // Reached only when fromJson returns normally, so a fault that is accepted fails the test
      // with its pointer.
      ADD_FAILURE() << c.pointer << ": accepted";
    } catch (const DataError& error) {
      // The whole message is compared: source label, colon, key path and reason. For the first row
      // that is "assets/configs/devs/orv/7.json: deviceId: expected an integer".
      EXPECT_EQ(std::string(error.what()), kSource + ": " + c.error) << c.pointer;
    }
  }
}

// The counterpart of the two "supportUBflags" rows above: DSPUSB requires the key, while DSPNFC
// neither needs it nor keeps it.
TEST(OrvDeviceDsp, ShiftFlagsAreReadOnlyForUsbDevices) {
  json description = smallDescription();
  description["type"] = "DSPNFC";
  description.erase("supportUBflags");
  EXPECT_FALSE(OrvDeviceDsp::fromJson(description, kSource).supportUBflags.has_value());
  // Even a valid true is ignored for DSPNFC, so the optional stays empty and the type of the
  // device decides.
  description["supportUBflags"] = true;
  EXPECT_FALSE(OrvDeviceDsp::fromJson(description, kSource).supportUBflags.has_value());
}

TEST(OrvDeviceDsp, SlotCopyDropsTheOverlapMarkAndOwnsItsFlags) {
  const OrvDeviceDsp device = OrvDeviceDsp::fromJson(smallDescription(), kSource);
  const Slot& source = device.slots[0];
  // The source slot has overlap set to true, so the empty optional in the copy shows that from()
  // drops it and does not merely carry over a missing value.
  Slot copy = Slot::from(source);
  EXPECT_FALSE(copy.overlap.has_value());
  EXPECT_EQ(copy.inIndex, 12);
  EXPECT_EQ(copy.outIndex, 14);
  EXPECT_EQ(copy.bandIndex, 1);
  ASSERT_TRUE(copy.flags.has_value());
  EXPECT_EQ(copy.flags, source.flags);
  // Changing the copy must leave the source at 6 and 3. If both shared one flags object, editing a
  // copied slot would alter the slot it came from.
  copy.flags->fshift.value = 9;
  copy.flags->bwshift.value = 0;
  EXPECT_EQ(source.flags->fshift.value, 6);
  EXPECT_EQ(source.flags->bwshift.value, 3);
  EXPECT_FALSE(Slot::from(device.slots[1]).flags.has_value());

  // The same rule for the lists inside Extras: "OIRT" is added to the copy, and the source keeps
  // its two plans.
  Extras extras = Extras::from(device.extras);
  extras.plans.availables.push_back("OIRT");
  EXPECT_EQ(device.extras.plans.availables.size(), 2u);
}

TEST(OrvDeviceDsp, InputTypeIndex) {
  // inputs[0] is copied out of a temporary device, so the input stays valid after that device is
  // gone. It starts as UHF.
  Input input = OrvDeviceDsp::fromJson(smallDescription(), kSource).inputs[0];
  // 6 and -1 lie outside the range the setter accepts. It leaves the type as it was, without an
  // error.
  input.setInputTypeIndex(6);
  EXPECT_EQ(input.type, InputType::UHF);
  input.setInputTypeIndex(-1);
  EXPECT_EQ(input.type, InputType::UHF);
  input.setInputTypeIndex(5);
  EXPECT_EQ(input.type, InputType::SAT);
  // Writing is not the reverse of reading for SAT: index 5 sets SAT, but SAT gives back 0, the
  // same as UNDEFINED. Setting an input to the index it has just returned can therefore change its
  // type.
  const std::pair<InputType, std::int64_t> written[] = {{InputType::UNDEFINED, 0}, {InputType::VHF, 1},
                                                        {InputType::UHF, 2},       {InputType::VHFUHF, 3},
                                                        {InputType::BAND, 4},      {InputType::SAT, 0}};
  for (const auto& [type, index] : written) {
    input.type = type;
    EXPECT_EQ(input.getInputTypeIndex(), index) << toString(type);
  }
  // toString puts the name of the enum in front, unlike the bare "UHF" or "LEVEL" that goes into
  // the JSON.
  EXPECT_EQ(toString(InputType::VHFUHF), "InputType.VHFUHF");
  EXPECT_EQ(toString(InputAttenuationType::VALUES4), "InputAttenuationType.VALUES4");
  EXPECT_EQ(toString(OutputAttenuationType::AMPLIF), "OutputAttenuationType.AMPLIF");
}

TEST(OrvDeviceDsp, InputIndexFromName) {
  OrvDeviceDsp device = OrvDeviceDsp::fromJson(smallDescription(), kSource);
  // The stored name is longer than the name asked for and still matches, so the lookup does not
  // need equal names.
  device.inputs[0].name = "FMX";
  EXPECT_EQ(device.getInputIndexFromName("FM"), 0);
  EXPECT_EQ(device.getInputIndexFromName("DAB"), 1);
  // 255 is the result for a name that is not found. Callers must test for it before using the
  // result as an index.
  EXPECT_EQ(device.getInputIndexFromName("AUX"), 255);
}

// Binary mode passes the bytes on unchanged. A file that cannot be opened gives an empty string,
// which json::parse then refuses with an exception.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OrvDeviceDsp, EveryShippedDescriptionRoundTrips) {
  const auto devs = std::filesystem::path(FileAssetStore::findRootFolder()) / "assets/configs/devs";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(devs)) {
    if (entry.path().extension() != ".json") continue;
    ++files;
    const std::string text = readFile(entry.path());
    // The path below devs serves as the source label, so an error names the file it came from.
    const std::string name = entry.path().lexically_relative(devs).string();
    try {
      const nlohmann::ordered_json written = OrvDeviceDsp::fromJson(json::parse(text), name).toJson();
      // Both sides are ordered, so key order counts. fromJson gets the sorted type, so the order
      // has to come from toJson and not from the file. A shipped file must therefore hold every
      // key toJson writes, with absent optionals spelled out as null.
      EXPECT_EQ(written, nlohmann::ordered_json::parse(text)) << name;
    } catch (const DataError& error) {
      // The error is recorded and the loop goes on, so one run reports each file that does not
      // read.
      ADD_FAILURE() << error.what();
    }
  }
  // Without a lower limit the test would pass on a folder with no JSON files in it, having checked
  // nothing.
  EXPECT_GE(files, 5);
}

}  // namespace
