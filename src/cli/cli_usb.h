#pragma once
// orvusb-cli over USB: the model's units attached, the choice of one among
// several (never silent), the link to a unit, and a read image decoded as
// the device manager decodes it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_args.h"
#include "operations/unit_link.h"
#include "screen/device_manager/headless_device_manager.h"

// Starts the link and registers the model's USB category as the browser
// does; a model with no unit attached is a CliError.
void attachOrFail(const CatalogueModel& model);

// The unit at --unit, or the only one (none: the only one); two or more
// without --unit is a UsageError that lists them.
std::optional<std::string> chosenPort(const CliOptions& options, const CatalogueModel& model);

// The link to the unit at `port` (none: the only one); its byte dumps show
// everything but the password bytes.
std::unique_ptr<UnitLink> usbLinkTo(const CatalogueModel& model, std::optional<std::string> port);

// The configuration in a unit's image, decoded in `session`; `consequence`
// ends the failure's text ("nothing was saved").
std::shared_ptr<OrvDeviceDsp> decodeRead(const CatalogueModel& model, DeviceManagerSession& session,
                                         const std::vector<std::uint8_t>& image, const std::string& consequence);
