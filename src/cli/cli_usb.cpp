#include "cli_usb.h"

#include "cli_error.h"

#include <algorithm>

#include "models/orv_device_dsp.h"
#include "screen/devices_browser/bloc_devices_browser.h"
#include "utils/masked_bytes.h"
#include "utils/usb_utils.h"



// Which of the model's attached units the command talks to: the one at
// --unit, or the only one; two or more without --unit is a usage error that
// lists them, never a silent choice.
std::optional<std::string> chosenPort(const CliOptions& options, const CatalogueModel& model) {
  const std::vector<std::string> ports = orvUsbPortsOf(static_cast<int>(model.entry->deviceId));
  const std::string listed = portsText(ports);
  if (options.unit) {
    if (std::find(ports.begin(), ports.end(), *options.unit) == ports.end()) {
      throw CliError("no " + model.entry->name + " at port " + *options.unit + "; attached at: " + listed +
                     " ('orvusb-cli list --units' shows every unit)");
    }
    return options.unit;
  }
  if (ports.size() > 1) {
    throw UsageError(std::to_string(ports.size()) + " units of " + model.entry->name + " are attached, at " + listed +
                     ": say which with --unit PORT");
  }
  return std::nullopt;
}

// Starts the link and registers the model's USB category as the browser does.
void attachOrFail(const CatalogueModel& model) {
  OrvUsbInitialize();
  const std::vector<bool> marks = DevicesBrowserBloc::registerUsbCategory(model.category);
  bool attached = false;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    if (model.category.devices[i]->deviceId == model.entry->deviceId) attached = attached || marks[i];
  }
  if (!attached) {
    throw CliError(model.entry->name + " (USB " + usbIdText(model.entry->deviceId) +
                   ") is not attached: plug it in and run again ('orvusb-cli list' shows what is attached)");
  }
}

// The link to the unit at `port` (none: the only one); its byte dumps show
// everything but the password bytes.
std::unique_ptr<UnitLink> usbLinkTo(const CatalogueModel& model, std::optional<std::string> port) {
  return std::make_unique<UsbUnitLink>(static_cast<int>(model.entry->deviceId),
                                       UsbUnitChoice{std::move(port), passwordOffsets(model.layout)});
}

std::shared_ptr<OrvDeviceDsp> decodeRead(const CatalogueModel& model, DeviceManagerSession& session,
                                         const std::vector<std::uint8_t>& image, const std::string& consequence) {
  const std::vector<DeviceManagerState> states = session.run(LoadDeviceUSB{model.entry->deviceId, image});
  const auto* loaded = findState<DeviceManagerStateLoaded>(states);
  if (!loaded || !loaded->device) {
    const auto* error = findState<DeviceManagerStateDecodeError>(states);
    throw CliError("the configuration read from " + model.entry->name + " cannot be decoded" +
                   (error ? " (" + error->message + ")" : std::string()) + "; " + consequence);
  }
  return loaded->device;
}
