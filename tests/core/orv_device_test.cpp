/*
 * Checks loading a single device, and the catalogue of devices, from JSON assets. A typical test
 * puts text into a MemoryAssetStore, makes it the current store with ScopedAssetStore, calls a
 * getFromJsonAsset and then looks at the result and at the log lines held by CapturedLog. The
 * store and the log sink have to be in place before the load. A fault in the entry keys of a
 * single device gives a null pointer and a logged error, while a fault in its DSP part or in the
 * catalogue throws DataError.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "global_var.h"
#include "utils/file_asset_store.h"
#include "memory_asset_store.h"
#include "models/orv_device.h"
#include "models/orv_device_dsp.h"
#include "models/orv_device_list.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"

namespace {

// Gathers log lines for as long as the object lives. The sink is global and holds a pointer to
// this object, so the object must stay where it was built, and the destructor has to take the sink
// out before the lines are gone.
struct CapturedLog {
  std::vector<std::string> lines;
  CapturedLog() {
    setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~CapturedLog() { setLogSink({}); }
  // Matches a whole line as formatLogLine builds it, so level, message and tag must all agree.
  // any() below looks for a piece of text in the lines instead.
  bool has(LogLevel level, const std::string& message, const std::string& tag) const {
    const std::string wanted = formatLogLine(level, message, tag);
    for (const auto& line : lines) {
      if (line == wanted) return true;
    }
    return false;
  }
  bool any(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A complete description whose DSP part comes from a shipped file; the entry
// keys are replaced by the test.
nlohmann::json description(const std::string& type, std::int64_t id = 7) {
  // The DSP part comes from a real file, so it is complete without being spelled out here. The
  // default id 7 goes with the 7.json names used by the tests.
  const auto root = std::filesystem::path(FileAssetStore::findRootFolder()) / "assets/configs/devs/orv";
  nlohmann::json json = nlohmann::json::parse(readFile(root / "210.json"));
  json["type"] = type;
  json["deviceId"] = id;
  json["name"] = "Test " + type;
  // Two different numbers, so that the log test can search for each password by itself.
  json["info"]["psw_gbl"] = 4321;
  json["info"]["psw_usr"] = 1234;
  return json;
}

TEST(OrvDevice, DevicesFolderGoesAfterTheLastSlash) {
  EXPECT_EQ(OrvDevice::insertDevicesFolder("a/b/c.json", "orv"), "a/b/orv/c.json");
  EXPECT_EQ(OrvDevice::insertDevicesFolder("assets/configs/devs/1234.json", "orv"),
            "assets/configs/devs/orv/1234.json");
  // With no slash in the path, the folder simply goes in front.
  EXPECT_EQ(OrvDevice::insertDevicesFolder("c.json", "dummy"), "dummy/c.json");
}

TEST(OrvDevice, TypeTextsAndOrder) {
  EXPECT_EQ(toString(OrvDeviceType::DSPUSB), "OrvDeviceType.DSPUSB");
  EXPECT_EQ(jsonName(OrvDeviceType::Filter), "Filter");
  // These numbers are pinned, so a new type put in between would shift the later ones and fail
  // here.
  EXPECT_EQ(static_cast<int>(OrvDeviceType::DSPNFC), 0);
  EXPECT_EQ(static_cast<int>(OrvDeviceType::DSPBRDG), 3);
  EXPECT_EQ(static_cast<int>(OrvDeviceType::DSPUSB), 4);
}

TEST(OrvDevice, LoadsADescriptionFromTheFlavourFolderAndLogsItWithoutPasswords) {
  auto store = std::make_shared<MemoryAssetStore>();
  store->put("assets/configs/devs/orv/7.json", description("DSPUSB").dump());
  ScopedAssetStore scope(store);
  CapturedLog log;

  // The path is given without the flavour folder. The loader inserts "orv" and finds the file
  // stored above under devs/orv.
  auto device = OrvDevice::getFromJsonAsset("assets/configs/devs/7.json", "orv");

  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->name, "Test DSPUSB");
  EXPECT_EQ(device->deviceId, 7);
  EXPECT_EQ(device->type, OrvDeviceType::DSPUSB);
  // The device keeps the real password. Only the logged copy of the JSON is masked, as the checks
  // on the log below show.
  EXPECT_EQ(device->info.psw_usr, 1234);
  EXPECT_TRUE(log.any("OrvDevice.getFromJsonAsset from file <assets/configs/devs/orv/7.json>: {"));
  EXPECT_TRUE(log.has(LogLevel::warning, "FINE FILE", "orv_device"));
  EXPECT_TRUE(log.has(LogLevel::info, "device type is OrvDeviceType.DSPUSB", "orv_device"));
  // The search runs over all captured lines, not just the one with the JSON, so a password in a
  // later message would fail too.
  EXPECT_FALSE(log.any("1234"));
  EXPECT_FALSE(log.any("4321"));
  EXPECT_TRUE(log.any("\"psw_usr\":\"***\""));
}

TEST(OrvDevice, OneArgumentLoadUsesTheChosenFlavourFolder) {
  auto store = std::make_shared<MemoryAssetStore>();
  store->put("assets/configs/devs/orv/7.json", description("DSPBRDG").dump());
  ScopedAssetStore scope(store);
  // FlavorDefaults is a global, so its value is kept and put back after the load.
  const CustomDefaults saved = FlavorDefaults;
  FlavorDefaults = OrvUsbDefaults();
  auto device = OrvDevice::getFromJsonAsset("assets/configs/devs/7.json");
  // Restored before the ASSERT, which leaves the function on failure and would otherwise leave the
  // changed defaults to the tests that follow.
  FlavorDefaults = saved;
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->type, OrvDeviceType::DSPBRDG);
}

TEST(OrvDevice, AFilterOrAnUnreadableEntryYieldsNothing) {
  struct Case {
    const char* name;
    std::string text;  // empty: no such file
    std::string errorLine;
  };
  nlohmann::json lowerCase = description("DSPUSB");
  lowerCase["type"] = "dspusb";
  nlohmann::json floatId = description("DSPUSB");
  floatId["deviceId"] = 7.0;
  nlohmann::json noName = description("DSPUSB");
  noName.erase("name");
  // The first row differs from the rest: a Filter entry is well formed but is not a device this
  // loader builds, so it gets a message of its own. The others fail in finding, parsing or reading
  // the entry and share one error line.
  const std::vector<Case> cases{
      {"filter", description("Filter").dump(), "device type OrvDeviceType.Filter is unknown"},
      {"missing file", "", "ERRORE json"},
      {"bad JSON", "{\"name\": ", "ERRORE json"},
      {"lower-case type", lowerCase.dump(), "ERRORE json"},
      {"float id", floatId.dump(), "ERRORE json"},
      {"no name", noName.dump(), "ERRORE json"},
  };
  for (const Case& c : cases) {
    auto store = std::make_shared<MemoryAssetStore>();
    // For the "missing file" row nothing is stored, so the load runs against an empty store.
    if (!c.text.empty()) store->put("assets/configs/devs/dummy/7.json", c.text);
    ScopedAssetStore scope(store);
    CapturedLog log;
    EXPECT_EQ(OrvDevice::getFromJsonAsset("assets/configs/devs/7.json", "dummy"), nullptr) << c.name;
    EXPECT_TRUE(log.has(LogLevel::error, c.errorLine, "orv_device")) << c.name;
  }
}

// The entry keys are fine here and the fault lies in a slot. Such a fault is not turned into a
// null pointer, so a caller has to be ready for both outcomes.
TEST(OrvDevice, AMalformedDspPartReachesTheCaller) {
  nlohmann::json json = description("DSPNFC");
  json["slots"][3].erase("inIndex");
  auto store = std::make_shared<MemoryAssetStore>();
  store->put("assets/configs/devs/orv/7.json", json.dump());
  ScopedAssetStore scope(store);
  CapturedLog log;
  try {
    OrvDevice::getFromJsonAsset("assets/configs/devs/7.json", "orv");
    ADD_FAILURE() << "no error";
  } catch (const DataError& error) {
    EXPECT_STREQ(error.what(), "assets/configs/devs/orv/7.json: slots[3].inIndex: missing");
  }
  // The exception must pass by the handler that logs "ERRORE json", or the fault would be reported
  // as an unreadable entry.
  EXPECT_FALSE(log.any("ERRORE json"));
}

// The next test but one edits this text by exact search, so spacing and line breaks matter as much
// as the content.
constexpr const char* kCatalogue = R"({
  "categories": [
    {"name": "UHF NFC", "devices": [{"name": "DSP 5E NFC", "deviceId": 101, "type": "DSPNFC"}]},
    {"name": "USB", "devices": [{"name": "DSP 5E USB", "deviceId": 210, "type": "DSPUSB"},
                                {"name": "Filter", "deviceId": 900, "type": "Filter"}]},
    {"name": "TEST NO NFC", "devices": []}
  ]
})";

TEST(OrvDeviceList, ReadsCategoriesAndEntriesInFileOrder) {
  auto store = std::make_shared<MemoryAssetStore>();
  store->put("list.json", kCatalogue);
  ScopedAssetStore scope(store);
  CapturedLog log;

  const OrvDeviceCategoryList list = OrvDeviceCategoryList::getFromJsonAsset("list.json");

  ASSERT_EQ(list.categories.size(), 3u);
  EXPECT_EQ(list.categories[1].name, "USB");
  ASSERT_EQ(list.categories[1].devices.size(), 2u);
  // The pointers are followed so that the devices are compared by value. Comparing the shared
  // pointers would only tell whether they are the same object.
  EXPECT_EQ(*list.categories[1].devices[0], OrvDevice("DSP 5E USB", 210, OrvDeviceType::DSPUSB));
  EXPECT_EQ(list.categories[1].devices[1]->type, OrvDeviceType::Filter);
  // A category without devices is valid and is kept in the list.
  EXPECT_TRUE(list.categories[2].devices.empty());
  // The expected text includes the terminal colour codes: the tag in green (32), a reset (0), then
  // the message in yellow (33).
  EXPECT_TRUE(log.any("\x1b[32m[orv_device_list]\x1b[0m\x1b[33mOrvDeviceCategory.getFromJsonAsset from file <list.json>: {"));
}

// One bad entry is not skipped: no partial list comes back. Unlike the device description tests,
// an unknown key is a fault here too.
TEST(OrvDeviceList, AnyFaultFailsTheWholeCatalogue) {
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::string error;
  };
  const std::vector<Case> cases{
      {"lower-case type", "\"DSPUSB\"", "\"dspusb\"", "categories[1].devices[0].type: unknown value \"dspusb\""},
      {"float id", "\"deviceId\": 210", "\"deviceId\": 210.0", "categories[1].devices[0].deviceId: expected an integer"},
      {"text id", "\"deviceId\": 900", "\"deviceId\": \"900\"", "categories[1].devices[1].deviceId: expected an integer"},
      {"missing devices", "\"devices\": []", "\"entries\": []", "categories[2].devices: missing"},
      {"missing type", ", \"type\": \"Filter\"", "", "categories[1].devices[1].type: missing"},
      {"unknown key", "\"type\": \"DSPNFC\"", "\"type\": \"DSPNFC\", \"note\": 1", "categories[0].devices[0].note: unknown key"},
      {"bad JSON", "]\n}", "", "not valid JSON"},
  };
  for (const Case& c : cases) {
    std::string text = kCatalogue;
    const auto at = text.find(c.from);
    // If the catalogue text changes and a row no longer finds its piece, the test stops with the
    // name of the row. Without this check, replace() would throw on the npos position.
    ASSERT_NE(at, std::string::npos) << c.name;
    text.replace(at, c.from.size(), c.to);
    auto store = std::make_shared<MemoryAssetStore>();
    store->put("list.json", text);
    ScopedAssetStore scope(store);
    CapturedLog log;
    try {
      OrvDeviceCategoryList::getFromJsonAsset("list.json");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DataError& error) {
      // Only part of the message is looked for, so whatever stands around it is left open.
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.name << ": " << error.what();
    }
  }
  auto empty = std::make_shared<MemoryAssetStore>();
  ScopedAssetStore scope(empty);
  // A missing catalogue throws, whereas a missing device file gives a null pointer.
  EXPECT_THROW(OrvDeviceCategoryList::getFromJsonAsset("missing.json"), DataError);
}

TEST(OrvDeviceList, AnEntryThatIsADspDeviceWritesItsFullForm) {
  OrvDeviceCategory category;
  category.name = "USB";
  category.devices.push_back(std::make_shared<OrvDevice>("Plain", 1, OrvDeviceType::DSPUSB));
  // The list holds pointers to OrvDevice, and this one points to an OrvDeviceDsp. Its full form
  // shows that toJson is chosen by the real type of the object, while the plain entry above writes
  // just three keys.
  category.devices.push_back(
      std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(description("DSPUSB", 2), "test")));
  const nlohmann::ordered_json json = category.toJson();
  EXPECT_EQ(json["devices"][0].size(), 3u);
  EXPECT_EQ(json["devices"][1]["deviceId"], 2);
  EXPECT_TRUE(json["devices"][1].contains("slots"));
}

TEST(OrvDeviceList, ShippedCataloguesRoundTrip) {
  const auto root = std::filesystem::path(FileAssetStore::findRootFolder()) / "assets/configs";
  for (const char* name : {"device_list_orvusb.json", "device_list_orv.json"}) {
    const auto file = nlohmann::ordered_json::parse(readFile(root / name));
    // Reading goes through the sorted type and the comparison uses the ordered one, so the key
    // order of the shipped file has to be produced by toJson.
    const auto list = OrvDeviceCategoryList::fromJson(nlohmann::json::parse(readFile(root / name)), name);
    EXPECT_EQ(list.toJson(), file) << name << "\n" << list.toJson().dump(2);
  }
}

}  // namespace
