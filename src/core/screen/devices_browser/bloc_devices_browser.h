#pragma once
// The controller of the start screen: loads the device catalogue. The screen
// shows one tab per category and registers the USB category's entries with
// the USB link (registerUsbCategory) each time it builds that tab.

#include <string>
#include <variant>
#include <vector>

#include "models/orv_device_list.h"
#include "utils/closable_bloc.h"

struct LoadDevices {
  std::string assetPath;  // the catalogue file
  bool operator==(const LoadDevices&) const = default;
};

using DevicesBrowserEvent = std::variant<LoadDevices>;
std::string describe(const DevicesBrowserEvent& event);

struct DevicesBrowserStateIdle {
  bool operator==(const DevicesBrowserStateIdle&) const = default;
};
struct DevicesBrowserStateLoading {
  bool operator==(const DevicesBrowserStateLoading&) const = default;
};
struct DevicesBrowserStateLoaded {
  OrvDeviceCategoryList catalogue;
  bool operator==(const DevicesBrowserStateLoaded&) const = default;
};

using DevicesBrowserState = std::variant<DevicesBrowserStateIdle, DevicesBrowserStateLoading, DevicesBrowserStateLoaded>;
std::string describe(const DevicesBrowserState& state);

class DevicesBrowserBloc : public ClosableBloc<DevicesBrowserEvent, DevicesBrowserState> {
 public:
  DevicesBrowserBloc();

  // A category the browser leaves out ("NO NFC" in its name).
  static bool isHidden(const OrvDeviceCategory& category);
  // The category whose entries are attached by USB ("USB" in its name).
  static bool isUsbCategory(const OrvDeviceCategory& category);

  // The attach mark of every entry of a category, in order. For a USB
  // category the USB register is emptied and refilled with its entries, each
  // flagged by an attach check (a failing check counts as detached); outside
  // a USB category every mark is false.
  static std::vector<bool> registerUsbCategory(const OrvDeviceCategory& category);

 protected:
  void onEvent(const DevicesBrowserEvent& event) override;
};
