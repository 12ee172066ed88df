/*
 * Loads a device catalogue in answer to an event, passing through idle and loading states, and
 * sorts categories by words in their names. Apart from that event path, registerUsbCategory
 * rebuilds the shared USB device list from one category and tells which entries are attached.
 */
#include "screen/devices_browser/bloc_devices_browser.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "utils/debug_console.h"
#include "utils/usb_utils.h"

namespace {
constexpr std::string_view kTag = "bloc_devices_browser";
}

std::string describe(const DevicesBrowserEvent&) { return "LoadDevices"; }

std::string describe(const DevicesBrowserState& state) {
  // The cases follow the order of the alternatives in DevicesBrowserState; reordering that variant
  // would give wrong names here without a compile error.
  switch (state.index()) {
    case 0:
      return "DevicesBrowserStateIdle";
    case 1:
      return "DevicesBrowserStateLoading";
    default:
      return "DevicesBrowserStateLoaded { OrvDeviceCategoryList }";
  }
}

DevicesBrowserBloc::DevicesBrowserBloc() : ClosableBloc(DevicesBrowserStateIdle{}, "DevicesBrowserBloc") {}

// The search is case-sensitive and matches anywhere in the name.
bool DevicesBrowserBloc::isHidden(const OrvDeviceCategory& category) {
  return category.name.find("NO NFC") != std::string::npos;
}

bool DevicesBrowserBloc::isUsbCategory(const OrvDeviceCategory& category) {
  return category.name.find("USB") != std::string::npos;
}

std::vector<bool> DevicesBrowserBloc::registerUsbCategory(const OrvDeviceCategory& category) {
  std::vector<bool> marks(category.devices.size(), false);
  // Returns before the list is cleared, so building another category's tab leaves the USB entries
  // registered.
  if (!isUsbCategory(category)) return marks;
  orvDeviceUsbListClear();
  logWarning("[USB LIST] cleared", kTag);
  for (std::size_t i = 0; i < category.devices.size(); ++i) {
    const OrvDevice& entry = *category.devices[i];
    const OrvDeviceUsb usb{entry.name, kOrvUsbVendorId, static_cast<int>(entry.deviceId), false};
    // Each entry goes in as detached and is flagged afterwards at the position the list returned.
    // A check that throws leaves it false, and the loop goes on with the next entry.
    const std::size_t position = orvDeviceUsbListAdd(usb);
    logWarning("[USB LIST] added " + entry.name, kTag);
    bool attached = false;
    try {
      attached = orvUsbCheckIfAttached(usb);
    } catch (const std::exception& error) {
      logError(std::string("[USB LIST] attach check failed: ") + error.what(), kTag);
    }
    orvDeviceUsbListSetAttached(position, attached);
    marks[i] = attached;
  }
  return marks;
}

void DevicesBrowserBloc::onEvent(const DevicesBrowserEvent& event) {
  // Sound while the event variant has a single alternative; with a second one, std::get would
  // throw for it.
  const LoadDevices& load = std::get<LoadDevices>(event);
  logSuccess("DevicesBrowserBloc <mapEventToState> event is <" + describe(event) + ">", kTag);
  emit(DevicesBrowserStateIdle{});
  emit(DevicesBrowserStateLoading{});
  logInfo("asset file is: " + load.assetPath, kTag);
  // A catalogue that cannot be read ends the event here: the screen keeps
  // showing that it is loading.
  OrvDeviceCategoryList catalogue = OrvDeviceCategoryList::getFromJsonAsset(load.assetPath);
  logInfo(catalogue.toJson().dump(), kTag);
  emit(DevicesBrowserStateLoaded{std::move(catalogue)});
}
