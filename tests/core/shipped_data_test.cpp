// Checks what the code relies on across the shipped data files: catalogues,
// device descriptions, the layout table and the channel plans. (The layouts'
// own byte map is checked with the layout table.)

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "global_var.h"
#include "models/orv_device_dsp.h"
#include "models/orv_device_list.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "utils/file_asset_store.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

namespace {

namespace fs = std::filesystem;

const fs::path& configsFolder() {
  static const fs::path folder = fs::path(FileAssetStore::findRootFolder()) / "assets/configs";
  return folder;
}

nlohmann::json readJson(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

struct Description {
  std::string folder;   // devicesFolder
  std::int64_t fileId;  // the ID that names the file
  OrvDeviceDsp device;
  std::string where() const { return "devs/" + folder + "/" + std::to_string(fileId) + ".json"; }
};

// Every description of every flavour folder, read strictly.
const std::vector<Description>& descriptions() {
  static const std::vector<Description> all = [] {
    std::vector<Description> found;
    for (const auto& folder : fs::directory_iterator(configsFolder() / "devs")) {
      for (const auto& file : fs::directory_iterator(folder.path())) {
        if (file.path().extension() != ".json") continue;
        const std::string name = folder.path().filename().string();
        found.push_back({name, std::stoll(file.path().stem().string()),
                         OrvDeviceDsp::fromJson(readJson(file.path()), "devs/" + name + "/" + file.path().filename().string())});
      }
    }
    return found;
  }();
  return all;
}

const CFG_versions& layouts() {
  static const CFG_versions table = CFG_versions::fromJson(readJson(configsFolder() / "cfg_versions.json"));
  return table;
}

const Channel_Plans& channelPlans() {
  static const Channel_Plans plans = Channel_Plans::fromJson(readJson(configsFolder() / "channel_plans.json"));
  return plans;
}

const cfg_version* layoutNamed(const std::string& name) {
  for (const cfg_version& layout : layouts().versions) {
    if (layout.name == name) return &layout;
  }
  return nullptr;
}

// Silences the codec's diagnostics for one scope.
struct QuietLog {
  QuietLog() { setLogSink([](const std::string&) {}); }
  ~QuietLog() { setLogSink({}); }
};

TEST(ShippedData, EveryCatalogueEntryHasADescriptionOfTheSameModel) {
  QuietLog quiet;
  for (const CustomDefaults& flavour : {OrvUsbDefaults(), DummyDefaults()}) {
    const auto catalogue = OrvDeviceCategoryList::getFromJsonAsset(flavour.assetDevicesList);
    int entries = 0;
    for (const auto& category : catalogue.categories) {
      for (const auto& entry : category.devices) {
        ++entries;
        if (entry->type == OrvDeviceType::Filter) continue;  // no description by design
        const std::string where = flavour.assetDevicesList + ": " + entry->name;
        auto device = OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(entry->deviceId) + ".json",
                                                  flavour.devicesFolder);
        ASSERT_NE(device, nullptr) << where;
        EXPECT_EQ(device->name, entry->name) << where;
        EXPECT_EQ(device->type, entry->type) << where;
        // A new-library release (ID × 10) reports the identifier of its base model.
        EXPECT_TRUE(device->deviceId == entry->deviceId || device->deviceId * 10 == entry->deviceId) << where;
      }
    }
    EXPECT_GT(entries, 0) << flavour.assetDevicesList;
  }
}

TEST(ShippedData, UsbModelsHaveUniqueProductIds) {
  QuietLog quiet;
  const auto catalogue = OrvDeviceCategoryList::getFromJsonAsset(OrvUsbDefaults().assetDevicesList);
  std::set<std::int64_t> ids;
  int usbCategories = 0;
  for (const auto& category : catalogue.categories) {
    if (category.name.find("USB") == std::string::npos) continue;
    ++usbCategories;
    for (const auto& entry : category.devices) {
      EXPECT_EQ(entry->type, OrvDeviceType::DSPUSB) << entry->name;
      EXPECT_GT(entry->deviceId, 0) << entry->name;
      EXPECT_LE(entry->deviceId, 0xFFFF) << entry->name;
      EXPECT_TRUE(ids.insert(entry->deviceId).second) << "product ID used twice: " << entry->deviceId;
    }
  }
  EXPECT_EQ(usbCategories, 1);
  EXPECT_GE(ids.size(), 4u);
}

TEST(ShippedData, DescriptionsFitTheirLayoutAndPlans) {
  ASSERT_FALSE(descriptions().empty());
  for (const Description& d : descriptions()) {
    const OrvDeviceDsp& device = d.device;
    const std::string where = d.where();
    const cfg_version* layout = layoutNamed(device.cfgversion);
    ASSERT_NE(layout, nullptr) << where << ": unknown layout " << device.cfgversion;

    // The codec walks the layout's blocks over the model's lists.
    EXPECT_LE(layout->inputs.nelements, static_cast<std::int64_t>(device.inputs.size())) << where;
    EXPECT_LE(layout->output.nelements, static_cast<std::int64_t>(device.outputs.size())) << where;
    EXPECT_LE(layout->css.nelements, static_cast<std::int64_t>(device.slots.size())) << where;

    // plans.value is a position in the plan list and in availables alike.
    const auto& plans = device.extras.plans;
    ASSERT_LE(plans.availables.size(), channelPlans().plans.size()) << where;
    for (std::size_t i = 0; i < plans.availables.size(); ++i) {
      EXPECT_EQ(plans.availables[i], channelPlans().plans[i].name) << where << ": plans.availables[" << i << "]";
    }
    ASSERT_GE(plans.value, 0) << where;
    ASSERT_LT(plans.value, static_cast<std::int64_t>(plans.availables.size())) << where;
    const Plan& plan = channelPlans().plans[static_cast<std::size_t>(plans.value)];

    // Frequency-coded layouts never read a band width back; "versione3" does,
    // unless the new library makes the decoder ignore it.
    const bool bandReadBack = device.cfgversion == "versione3" && !device.newLib.support;
    if (bandReadBack) {
      EXPECT_GT(device.slotAvailableBands.size(), 1u) << where;
    } else {
      EXPECT_EQ(device.slotAvailableBands.size(), 1u) << where;
    }

    for (std::size_t i = 0; i < device.inputs.size(); ++i) {
      EXPECT_EQ(device.inputs[i].id, static_cast<std::int64_t>(i)) << where << ": inputs[" << i << "].id";
    }
    for (std::size_t k = 0; k < device.slots.size(); ++k) {
      const Slot& slot = device.slots[k];
      const std::string at = where + ": slots[" + std::to_string(k) + "]";
      EXPECT_EQ(slot.id, static_cast<std::int64_t>(k)) << at;
      EXPECT_LT(slot.inNum, static_cast<std::int64_t>(device.inputs.size())) << at;
      EXPECT_LT(slot.bandIndex, static_cast<std::int64_t>(device.slotAvailableBands.size())) << at;
      EXPECT_LE(slot.outIndex + slot.bandIndex, plan.uhf.upper) << at;
      EXPECT_LE(slot.inIndex + slot.bandIndex, plan.uhf.upper) << at;
    }
    if (device.cfgversion == "versione5") {
      EXPECT_TRUE(device.freqOffset.has_value()) << where;
      for (const Slot& slot : device.slots) {
        ASSERT_TRUE(slot.flags.has_value()) << where << ": slot " << slot.id << " without flags";
        // Bit widths of the shift word: levshift 4, bwshift 3, fshift 4; five bandwidth texts.
        const std::pair<const Slot::Item*, std::int64_t> items[] = {
            {&slot.flags->levshift, 15}, {&slot.flags->bwshift, 4}, {&slot.flags->fshift, 15}};
        for (const auto& [item, top] : items) {
          EXPECT_LE(0, item->min) << where;
          EXPECT_LE(item->min, item->zero) << where;
          EXPECT_LE(item->zero, item->max) << where;
          EXPECT_LE(item->max, top) << where;
          EXPECT_TRUE(item->min <= item->value && item->value <= item->max) << where;
        }
      }
    }
  }
}

TEST(ShippedData, ChoicesIndexTheirLists) {
  for (const Description& d : descriptions()) {
    const OrvDeviceDsp& device = d.device;
    const std::string where = d.where();
    const Extras& extras = device.extras;
    EXPECT_LT(extras.remoteDC.value, static_cast<std::int64_t>(extras.remoteDC.availables.size())) << where;
    EXPECT_LT(extras.fir.value, static_cast<std::int64_t>(extras.fir.availables.size())) << where;
    EXPECT_LT(extras.lte.takefrom, static_cast<std::int64_t>(device.inputs.size())) << where;
    for (const Input& input : device.inputs) {
      EXPECT_LT(input.lte.value, static_cast<std::int64_t>(extras.lte.availables.size())) << where << " " << input.name;
      EXPECT_TRUE(input.att.min <= input.att.value && input.att.value <= input.att.max) << where << " " << input.name;
      if (input.att.type == InputAttenuationType::VALUES4) {
        EXPECT_LT(input.att.floor + input.att.max, 3) << where << " " << input.name;  // HIGH, MID, OFF
      }
    }
    for (const char* name : {"FM", "DAB", "AUX"}) {
      const std::int64_t at = device.getInputIndexFromName(name);
      if (at == 255) continue;
      EXPECT_EQ(device.inputs[static_cast<std::size_t>(at)].name, name) << where;
    }
    // getNextCH reads lte.value 1 and 2 as 5G and 4G on USB devices, as 4G and 5G elsewhere.
    if (extras.lte.support && extras.lte.availables.size() >= 3) {
      const bool usb = device.type == OrvDeviceType::DSPUSB;
      EXPECT_EQ(extras.lte.availables[1], usb ? "5G" : "4G") << where;
      EXPECT_EQ(extras.lte.availables[2], usb ? "4G" : "5G") << where;
    }
    if (device.supportUBflags.value_or(false)) {
      const auto& shapes = extras.fir.availables;
      EXPECT_NE(std::find(shapes.begin(), shapes.end(), "AUTO"), shapes.end()) << where;
      EXPECT_NE(std::find(shapes.begin(), shapes.end(), "MAN"), shapes.end()) << where;
    }
    for (std::int64_t n : device.newLib.slotdab) {
      ASSERT_TRUE(n >= 0 && n < static_cast<std::int64_t>(device.slots.size())) << where << ": slotdab " << n;
      EXPECT_EQ(device.slots[static_cast<std::size_t>(n)].id, n) << where;
    }
  }
}

// A DAB slot survives a write only where the image can say "DAB": an index
// byte ("versione3"), or the exact DAB width in 32 bits ("versione5" without a
// frequency offset). "versione2" keeps 16 bits, too few for the DAB width.
TEST(ShippedData, DabSlotsOnlyWhereTheLayoutCanStoreThem) {
  for (const Description& d : descriptions()) {
    const OrvDeviceDsp& device = d.device;
    const bool canStoreDab = device.cfgversion == "versione3" ||
                             (device.cfgversion == "versione5" && device.freqOffset.value_or(0) == 0);
    if (device.supportDAB || !device.newLib.slotdab.empty()) {
      EXPECT_TRUE(canStoreDab) << d.where();
    }
  }
}

TEST(ShippedData, NfcIdentifiersFitOneByteAndNewLibraryReleasesExist) {
  std::map<std::string, std::set<std::int64_t>> files;
  for (const Description& d : descriptions()) files[d.folder].insert(d.fileId);
  for (const Description& d : descriptions()) {
    const OrvDeviceDsp& device = d.device;
    if (device.type == OrvDeviceType::DSPUSB) continue;
    // Frame byte 1 carries the identifier; 200 and above name the other product family.
    EXPECT_LT(device.deviceId, 200) << d.where();
    // The firmware check of a direct NFC read loads X and X × 10.
    if (device.type == OrvDeviceType::DSPNFC && device.nfconboard && d.fileId == device.deviceId) {
      EXPECT_EQ(files[d.folder].count(device.deviceId * 10), 1u) << d.where() << ": no new-library release";
    }
    if (device.type == OrvDeviceType::DSPBRDG) {
      ASSERT_TRUE(device.dsqCfgAddress.has_value()) << d.where();
      EXPECT_NO_THROW((void)std::stoll(*device.dsqCfgAddress, nullptr, 16)) << d.where();
    }
  }
}

// An NFC device says it is locked through fixed bytes of its frame; the
// layouts keep the user password in the image bytes behind them, so that the
// lock the controller sees is the password the screen checks and changes.
TEST(ShippedData, UserPasswordSitsWhereTheNfcFrameCarriesIt) {
  for (const cfg_version& layout : CFG_versions::getFromJsonAsset().versions) {
    ASSERT_GE(layout.pswUser.size(), 2u) << layout.name;
    EXPECT_EQ(layout.pswUser[0], static_cast<std::int64_t>(kNfcPswLowOffset - kNfcImageOffset)) << layout.name;
    EXPECT_EQ(layout.pswUser[1], static_cast<std::int64_t>(kNfcPswHighOffset - kNfcImageOffset)) << layout.name;
  }
}

// Encoding a description's defaults and decoding the image into a fresh copy
// gives the same model: the defaults are values the device can hold. Only the
// bar code differs, an empty one reads back as the blank field.
TEST(ShippedData, DefaultsSurviveAWriteAndARead) {
  QuietLog quiet;
  for (const Description& d : descriptions()) {
    const cfg_version* layout = layoutNamed(d.device.cfgversion);
    ASSERT_NE(layout, nullptr);
    const Plan plan = channelPlans().getPlan(d.device.extras.plans.value);
    OrvDeviceDsp written = d.device;
    const DspImage image = written.fromDeviceToBuffer(*layout, plan);
    ASSERT_EQ(image.size(), static_cast<std::size_t>(layout->end + 1)) << d.where();
    OrvDeviceDsp read = d.device;
    read.fromBufferToDevice(image, *layout, plan);
    read.info.barcode = written.info.barcode;
    EXPECT_EQ(read.toJson(), written.toJson()) << d.where();
    EXPECT_EQ(written, d.device) << d.where() << ": encoding changed the model";
  }
}

}  // namespace
