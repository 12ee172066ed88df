/*
 * Turns the catalogue's USB entries into text for the system. usbModels makes the list of distinct
 * products, and the two builders write it as a udev rule and as modalias lines, pairing each
 * product ID with the one vendor ID. They only return strings; writing them out is left to the
 * caller.
 */
#include "screen/devices_browser/usb_access.h"

#include <algorithm>

#include "models/orv_device_list.h"
#include "screen/devices_browser/bloc_devices_browser.h"
#include "utils/hex_text.h"
#include "utils/usb_utils.h"

std::vector<UsbModel> usbModels(const OrvDeviceCategoryList& catalogue) {
  std::vector<UsbModel> models;
  for (const OrvDeviceCategory& category : catalogue.categories) {
    if (!DevicesBrowserBloc::isUsbCategory(category)) continue;
    for (const auto& entry : category.devices) {
      // When an ID appears twice, the name of its first entry is kept.
      const bool known = std::any_of(models.begin(), models.end(),
                                     [&](const UsbModel& model) { return model.productId == entry->deviceId; });
      if (!known) models.push_back({entry->name, entry->deviceId});
    }
  }
  return models;
}

std::string udevRule(const std::vector<UsbModel>& models) {
  // The three GOTO lines skip events that are not about adding or changing a USB device; their
  // target must match the LABEL appended at the end.
  std::string rule =
      "# ORV USB: lets the user at the seat open the DSP amplifiers (vendor " +
      hex4(kOrvUsbVendorId, HexLetters::small) + ").\n"
      "# Made from the device catalogue when ORV USB is built; the package installs it.\n"
      "# By hand: copy it to /etc/udev/rules.d/, run\n"
      "#   sudo udevadm control --reload && sudo udevadm trigger\n"
      "# then unplug and plug the device again.\n\n"
      "ACTION!=\"add|change\", GOTO=\"orvusb_end\"\n"
      "SUBSYSTEM!=\"usb\", GOTO=\"orvusb_end\"\n"
      "ENV{DEVTYPE}!=\"usb_device\", GOTO=\"orvusb_end\"\n\n";
  for (const UsbModel& model : models) {
    rule += "# " + model.name + " (" + std::to_string(model.productId) + ")\n";
    // udev compares the text case-sensitively and sysfs gives these IDs in small letters, hence
    // HexLetters::small: ID 210 becomes "00d2".
    rule += "ATTR{idVendor}==\"" + hex4(kOrvUsbVendorId, HexLetters::small) + "\", ATTR{idProduct}==\"" +
            hex4(static_cast<unsigned>(model.productId), HexLetters::small) + "\", TAG+=\"uaccess\"\n";
  }
  return rule + "\nLABEL=\"orvusb_end\"\n";
}

std::string appstreamModaliases(const std::vector<UsbModel>& models) {
  std::string lines;
  for (const UsbModel& model : models) {
    // Modaliases carry their hex digits in capitals, so ID 210 becomes p00D2; "d*" then accepts
    // every device release.
    lines += "    <modalias>usb:v" + hex4(kOrvUsbVendorId) + "p" + hex4(static_cast<unsigned>(model.productId)) +
             "d*</modalias>\n";
  }
  return lines;
}
