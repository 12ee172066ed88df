#pragma once
// orvusb-cli --all-units: every attached unit of the model at once, for a
// bench of units programmed together. One line per unit on standard output
// (port, serial, what happened), a summary on standard error; a CliError
// when any unit failed, the others done all the same.

#include <iosfwd>

#include "cli_args.h"

void runWriteEveryUnit(const CliOptions& options, std::ostream& out, std::ostream& note);
// One file per unit in the --out folder, named by serial ("1234.txt"; a
// serial two units share gets its port: "0-1-2.txt").
void runReadEveryUnit(const CliOptions& options, std::ostream& out, std::ostream& note);
