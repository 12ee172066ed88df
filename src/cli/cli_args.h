#pragma once
// The command line of orvusb-cli: one command, its options and its operands.
// Parsing never touches a file or a device; every fault is a UsageError
// (exit status 2).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

enum class CliCommand { help, version, list, read, write, decode, encode, fill, plans, diff, history };
enum class CliLink { usb, nfc };

struct CliOptions {
  CliCommand command = CliCommand::help;
  bool fullHelp = false;        // --help (the short one is -h)
  std::string helpFor;          // COMMAND --help: that command's help only
  bool quiet = false;           // nothing on standard error but a failure
  bool verbose = false;         // the tool's whole log on standard error too
  bool passwordFromStdin = false;
  std::optional<std::int64_t> model;  // --model ID
  std::optional<std::string> out;     // --out FILE
  std::optional<std::string> input;   // FILE or JSON operand
  CliLink link = CliLink::usb;        // --link usb|nfc
  std::optional<std::string> reader;  // --reader NAME (NFC)
  std::optional<std::string> unit;    // --unit PORT (USB): which of several attached units
  bool units = false;                 // list --units
  bool allUnits = false;              // read and write --all-units: every attached unit at once
  // fill
  std::optional<std::string> from;    // --from FILE: the configuration to start from
  std::optional<std::string> plan;    // --plan NAME
  bool allowGaps = false;             // --allow-gaps
  std::vector<std::string> wishes;    // INPUT=CHANNELS operands
  // diff
  std::vector<std::string> compared;  // the files A B, or the one file the device is compared with
  // history and write
  std::optional<std::int64_t> serial;  // --serial N
  bool noHistory = false;              // --no-history
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// argv[0] is skipped. No command at all is a usage error.
CliOptions parseCliArgs(const std::vector<std::string>& args);

std::string cliShortHelp();
std::string cliFullHelp();
std::string cliCommandHelp(std::string_view command);
