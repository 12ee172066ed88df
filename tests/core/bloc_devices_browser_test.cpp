/*
 * Checks how the catalogue browser loads its list of categories and how it fills the register of
 * USB devices. A LoadDevices event reads a JSON asset from the fake store and, if that works,
 * leaves the catalogue in the bloc's state, from which the later steps take their categories. The
 * register is shared by the whole process, so it is emptied after each test.
 */
#include "screen/devices_browser/bloc_devices_browser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_dm_ports.h"
#include "utils/debug_console.h"
#include "utils/usb_utils.h"

namespace {

// One category without USB in its name, one with two USB devices and one that the browser hides;
// the tests address them by position 0, 1 and 2.
constexpr const char* kCatalogue = R"({"categories": [
  {"name": "UHF NFC", "devices": [{"name": "DSP 5", "deviceId": 31, "type": "DSPNFC"}]},
  {"name": "USB", "devices": [{"name": "DSP USB A", "deviceId": 210, "type": "DSPUSB"},
                              {"name": "DSP USB B", "deviceId": 211, "type": "DSPUSB"}]},
  {"name": "TEST NO NFC", "devices": []}]})";

class DevicesBrowserBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setLogSink([this](const std::string& line) { log_ += line; });
    store_ = std::make_shared<FakeDmAssetStore>();
    store_->set("assets/configs/catalogue.json", kCatalogue);
    // Valid JSON that still cannot be loaded: the type is in lower case, whereas the catalogue
    // above uses DSPUSB.
    store_->set("assets/configs/broken.json", R"({"categories": [{"name": "X", "devices": [{"name": "a", "deviceId": 1, "type": "dspusb"}]}]})");
    setAssetStore(store_);
    bloc_.listen([this](const DevicesBrowserState& state) { states_.push_back(describe(state)); });
  }
  void TearDown() override {
    setLogSink({});
    setAssetStore(nullptr);
    orvDeviceUsbListClear();
  }
  std::shared_ptr<FakeDmAssetStore> store_;
  DevicesBrowserBloc bloc_;
  std::vector<std::string> states_;
  std::string log_;
};

TEST_F(DevicesBrowserBlocTest, LoadsTheCatalogueThroughLoading) {
  bloc_.add(LoadDevices{"assets/configs/catalogue.json"});
  EXPECT_EQ(states_, (std::vector<std::string>{"DevicesBrowserStateLoading",
                                                "DevicesBrowserStateLoaded { OrvDeviceCategoryList }"}));
  const auto& loaded = std::get<DevicesBrowserStateLoaded>(bloc_.state());
  ASSERT_EQ(loaded.catalogue.categories.size(), 3u);
  EXPECT_EQ(loaded.catalogue.categories[1].devices[1]->deviceId, 211);
  EXPECT_NE(log_.find("DevicesBrowserBloc <mapEventToState> event is <LoadDevices>"), std::string::npos);
  EXPECT_NE(log_.find("asset file is: assets/configs/catalogue.json"), std::string::npos);
}

TEST_F(DevicesBrowserBlocTest, UnreadableCatalogueStaysLoading) {
  for (const char* path : {"assets/configs/broken.json", "assets/configs/none.json"}) {
    // A new bloc for each path, so a Loading state can only come from this path's event and not
    // from the one before.
    DevicesBrowserBloc bloc;
    bloc.add(LoadDevices{path});
    EXPECT_TRUE(std::holds_alternative<DevicesBrowserStateLoading>(bloc.state())) << path;
  }
}

TEST_F(DevicesBrowserBlocTest, EachUsbCategoryBuildReplacesTheRegister) {
  bloc_.add(LoadDevices{"assets/configs/catalogue.json"});
  // Refers into the bloc's current state, so no event may be added while categories is in use.
  const auto& categories = std::get<DevicesBrowserStateLoaded>(bloc_.state()).catalogue.categories;
  EXPECT_TRUE(DevicesBrowserBloc::isHidden(categories[2]));
  EXPECT_FALSE(DevicesBrowserBloc::isHidden(categories[0]));

  // An entry left from earlier, which shows the difference: a category without USB keeps it, the
  // USB category after it removes it. The returned list has one flag for each device of the
  // category, even when nothing is registered.
  orvDeviceUsbListAdd(OrvDeviceUsb{"stale", kOrvUsbVendorId, 99, true});
  EXPECT_EQ(DevicesBrowserBloc::registerUsbCategory(categories[0]), (std::vector<bool>{false}));
  EXPECT_EQ(orvDeviceUsbList().size(), 1u);  // a category without "USB" leaves the register alone

  EXPECT_EQ(DevicesBrowserBloc::registerUsbCategory(categories[1]), (std::vector<bool>{false, false}));
  const std::vector<OrvDeviceUsb> expected{{"DSP USB A", kOrvUsbVendorId, 210, false},
                                           {"DSP USB B", kOrvUsbVendorId, 211, false}};
  EXPECT_EQ(orvDeviceUsbList(), expected);

  // Built by hand with a single device, so the two entries from the category before must be gone
  // rather than added to.
  OrvDeviceCategory second{"MORE USB", {}};
  second.devices.push_back(std::make_shared<OrvDevice>("DSP USB C", 212, OrvDeviceType::DSPUSB));
  DevicesBrowserBloc::registerUsbCategory(second);
  EXPECT_EQ(orvDeviceUsbList(), (std::vector<OrvDeviceUsb>{{"DSP USB C", kOrvUsbVendorId, 212, false}}));
  EXPECT_NE(log_.find("[USB LIST] cleared"), std::string::npos);
  EXPECT_NE(log_.find("[USB LIST] added DSP USB C"), std::string::npos);
}

}  // namespace
