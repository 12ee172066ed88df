#pragma once
// orvusb-cli over NFC: the PC/SC readers, what lies on each, the choice of
// one reader among several (never silent), and the unit's link on it.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "cli_args.h"
#include "operations/unit_link.h"
#include "screen/device_manager/headless_device_manager.h"

// Each reader and what lies on it (list --link nfc).
void runNfcList(const CliOptions& options, std::ostream& out);

// The unit of `model` on the reader --reader names, or on the only reader
// holding one; several without --reader is a UsageError that lists them.
std::unique_ptr<UnitLink> openNfcLink(const CliOptions& options, const CatalogueModel& model);
