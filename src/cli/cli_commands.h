#pragma once
// The commands of orvusb-cli over the core: the catalogue, the device
// manager's decoding and configuration-file saving, the USB link and the
// password check, used as the application uses them.

#include <iosfwd>
#include <stdexcept>
#include <string>

#include "cli_args.h"
#include "cli_error.h"

// Runs one parsed command (not help). The result goes to `out`; a short note
// of what was done goes to `note` unless quiet. Throws CliError.
void runCliCommand(const CliOptions& options, std::ostream& out, std::ostream& note);
