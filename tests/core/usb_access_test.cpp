// The udev rule and the modalias lines come from the catalogue: every USB
// model of the shipped catalogue is in them, and nothing else.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "codec_fixtures.h"
#include "models/orv_device_list.h"
#include "screen/devices_browser/usb_access.h"

namespace {

using namespace codec_fixtures;

// The product IDs of the catalogue's USB categories, read from the JSON itself.
std::set<std::int64_t> catalogueUsbIds() {
  std::set<std::int64_t> ids;
  const nlohmann::json catalogue = readJson(assetsDir() / "configs/device_list_orvusb.json");
  for (const auto& category : catalogue.at("categories")) {
    if (category.at("name").get<std::string>().find("USB") == std::string::npos) continue;
    for (const auto& device : category.at("devices")) ids.insert(device.at("deviceId").get<std::int64_t>());
  }
  return ids;
}

std::set<std::int64_t> matches(const std::string& text, const std::string& pattern) {
  std::set<std::int64_t> found;
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression); it != std::sregex_iterator(); ++it) {
    found.insert(std::stoll((*it)[1].str(), nullptr, 16));
  }
  return found;
}

TEST(UsbAccess, RuleAndModaliasesNameEveryUsbModelOfTheCatalogueAndNothingElse) {
  NullLog quiet;
  const std::set<std::int64_t> expected = catalogueUsbIds();
  ASSERT_FALSE(expected.empty());
  const OrvDeviceCategoryList catalogue =
      OrvDeviceCategoryList::fromJson(readJson(assetsDir() / "configs/device_list_orvusb.json"));
  const std::vector<UsbModel> models = usbModels(catalogue);

  const std::string rule = udevRule(models);
  EXPECT_EQ(matches(rule, R"re(ATTR\{idVendor\}=="04d8", ATTR\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess")re"),
            expected)
      << rule;
  // Every line that grants access is one of those.
  EXPECT_EQ(static_cast<std::size_t>(std::count(rule.begin(), rule.end(), '+')), expected.size()) << rule;
  EXPECT_NE(rule.find("LABEL=\"orvusb_end\""), std::string::npos);

  const std::string modaliases = appstreamModaliases(models);
  EXPECT_EQ(matches(modaliases, R"re(<modalias>usb:v04D8p([0-9A-F]{4})d\*</modalias>)re"), expected) << modaliases;
  EXPECT_EQ(static_cast<std::size_t>(std::count(modaliases.begin(), modaliases.end(), '\n')), expected.size());
}

}  // namespace
