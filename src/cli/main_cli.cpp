// orvusb-cli: the command-line companion of ORV USB. Standard output carries
// only a command's result; standard error what was done, its warnings and
// why it failed (the failure alone with --quiet), and the tool's whole log
// with --verbose. Exit status: 0 done, 1 device or data error,
// 2 usage error (an unknown model ID too).

#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_args.h"
#include "cli_commands.h"
#include "global_var.h"
#include "utils/debug_console.h"

int main(int argc, char** argv) {
  // Nothing may reach standard output but the result, from the first line on.
  setLogSink([](const std::string& line) { std::cerr << line << std::flush; });

  const std::vector<std::string> args(argv, argv + argc);
  CliOptions options;
  try {
    options = parseCliArgs(args);
  } catch (const UsageError& error) {
    std::cerr << "orvusb-cli: " << error.what() << "\n\n" << cliShortHelp();
    return 2;
  }
  if (options.command == CliCommand::help) {
    std::cout << (!options.helpFor.empty() ? cliCommandHelp(options.helpFor)
                  : options.fullHelp         ? cliFullHelp()
                                             : cliShortHelp());
    return 0;
  }
  if (options.command == CliCommand::version) {
    std::cout << "orvusb-cli " << ORV_VERSION << '\n';
    return 0;
  }
  // The log is the tool's diagnostics, not the command's words: it shows only when asked for.
  if (!options.verbose) setLogSink([](const std::string&) {});

  FlavorDefaults = OrvUsbDefaults();
  std::ostringstream discarded;
  try {
    runCliCommand(options, std::cout, options.quiet ? static_cast<std::ostream&>(discarded) : std::cerr);
  } catch (const UsageError& error) {
    std::cout.flush();
    std::cerr << "orvusb-cli: " << error.what() << '\n';
    return 2;
  } catch (const UnknownModelError& error) {
    // As much a usage error as --model abc.
    std::cout.flush();
    std::cerr << "orvusb-cli: " << error.what() << '\n';
    return 2;
  } catch (const CliError& error) {
    std::cout.flush();
    std::cerr << "orvusb-cli: " << error.what() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "orvusb-cli: unexpected failure: " << error.what() << '\n';
    return 1;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "orvusb-cli: cannot write the result to standard output\n";
    return 1;
  }
  return 0;
}
