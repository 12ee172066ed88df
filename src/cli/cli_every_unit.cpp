/*
 * Writes one configuration file to each attached unit of a model, or saves each unit's
 * configuration to its own file, and reports unit by unit. Both commands first settle what
 * concerns the whole bench: the model, the file or folder, the ports and the password. They then
 * hand the ports to the shared operation, with a callback that opens the link to a port. A unit's
 * failure travels in its UnitResult, and summarise turns it into an exception only after the lines
 * are out.
 */
#include "cli_every_unit.h"

#include <filesystem>
#include <iostream>
#include <map>

#include "cli_error.h"
#include "cli_usb.h"
#include "history/unit_history.h"
#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "operations/every_unit.h"
#include "password_text.h"
#include "utils/usb_utils.h"

namespace {

using Model = CatalogueModel;

// The attached units of the model, by port; none is a CliError.
std::vector<std::string> unitsOf(const Model& model) {
  attachOrFail(model);
  std::vector<std::string> ports = orvUsbPortsOf(static_cast<int>(model.entry->deviceId));
  // attachOrFail has just seen a unit, but it can be unplugged before the ports are listed.
  if (ports.empty()) throw CliError(model.entry->name + " is not attached: plug it in and run again");
  return ports;
}

// One password for every locked unit, read once before any unit is touched.
std::optional<std::int64_t> benchPassword(const CliOptions& options, const std::string& consequence) {
  if (!options.passwordFromStdin) return std::nullopt;
  const PasswordEntry entry = readPasswordLine(std::cin);
  // This tests whether a value is there, not what it is: "000" parses to 0 and is accepted as a
  // password.
  if (entry.value) return entry.value;
  throw CliError(passwordProblemText(entry.problem, "on the first line of standard input") + "; " + consequence);
}

// What happened to one unit, as the CLI says it.
std::string failureText(const UnitResult& unit, const Model& model) {
  if (unit.outcome.result == OperationResult::passwordNotGiven) {
    return "locked with a password: nothing was done; give it with --password-stdin";
  }
  return outcomeText(unit.outcome, model.entry->name,
                     "run 'orvusb-cli read --model " + std::to_string(model.entry->deviceId) + " --unit " + unit.port +
                         " --out FILE'",
                     "run the same command again");
}

// The summary; a CliError naming the failed units when any failed.
void summarise(const std::vector<UnitResult>& units, const Model& model, const std::string& done, std::ostream& note) {
  std::string failed;
  std::size_t good = 0;
  for (const UnitResult& unit : units) {
    if (unit.outcome.ok()) {
      ++good;
    } else {
      failed += (failed.empty() ? "" : ", ") + unit.port;
    }
  }
  // With three units and a failure at 1-2, the text starts "2 of 3 units" and ends by naming 1-2;
  // throwing it also gives the command exit status 1.
  const std::string counted =
      std::to_string(good) + " of " + std::to_string(units.size()) + " units of " + model.entry->name + " " + done;
  if (!failed.empty()) throw CliError(counted + "; failed at " + failed + " (see the line of each above)");
  note << "orvusb-cli: " << counted << '\n';
}

}  // namespace

void runWriteEveryUnit(const CliOptions& options, std::ostream& out, std::ostream& note) {
  const Model model = findUsbModel(*options.model);
  DeviceManagerSession session;
  const DeviceManagerStateLoaded loaded = loadConfigurationFile(session, model, *options.input);
  loaded.device->setChannelPlans(model.plans);
  if (const std::optional<std::string> warning = loaded.device->overlapWarning()) {
    std::cerr << "orvusb-cli: warning: " << *warning << '\n';
  }
  const std::vector<std::string> ports = unitsOf(model);
  const std::optional<std::int64_t> password = benchPassword(options, "nothing was written");
  // A null history stands for --no-history.
  const auto history =
      options.noHistory ? nullptr : std::make_shared<UnitHistory>(UnitHistory::defaultDataFolder());
  const std::vector<UnitResult> units = writeEveryUnit(
      model.unit(), *loaded.device, ports, [&model](const std::string& port) { return usbLinkTo(model, port); },
      password, history);
  for (const UnitResult& unit : units) {
    out << unit.port << "\t#" << unit.serial << '\t'
        << (unit.outcome.ok() ? "written and verified" : failureText(unit, model)) << '\n';
    // A history that could not be kept is only a warning: summarise looks at the outcome alone, so
    // the unit still counts as written.
    if (unit.historyNotKept) {
      note << "orvusb-cli: warning: " << unit.port << ": " << fill(t().history_not_kept, {*unit.historyNotKept}) << '\n';
    }
  }
  out.flush();
  summarise(units, model, "written and verified", note);
}

void runReadEveryUnit(const CliOptions& options, std::ostream& out, std::ostream& note) {
  const Model model = findUsbModel(*options.model);
  const std::filesystem::path folder(*options.out);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // The folder itself is tested, not the error code, so one that already exists passes. This comes
  // before any unit is read.
  if (!std::filesystem::is_directory(folder)) {
    throw CliError(folder.string() + " is not a folder (" + (error ? error.message() : "a file is there") +
                   "): --all-units saves one file per unit into a folder");
  }
  const std::vector<std::string> ports = unitsOf(model);
  const std::optional<std::int64_t> password = benchPassword(options, "nothing was read");
  std::vector<UnitResult> units = readEveryUnit(
      model.unit(), ports, [&model](const std::string& port) { return usbLinkTo(model, port); }, password);
  // Serials are counted in a pass of their own, since the first of two equal ones must already get
  // its port. Serial 0 at 1-2 and 1-3 gives 0-1-2.txt and 0-1-3.txt; if one of those reads failed,
  // the other is plain 0.txt.
  std::map<std::int64_t, int> bySerial;
  for (const UnitResult& unit : units) {
    if (unit.outcome.ok()) ++bySerial[unit.serial];
  }
  for (UnitResult& unit : units) {
    std::string said;
    if (unit.outcome.ok()) {
      const std::string name =
          std::to_string(unit.serial) + (bySerial[unit.serial] > 1 ? "-" + unit.port : std::string()) + ".txt";
      const std::string path = (folder / name).string();
      try {
        DeviceManagerSession session;
        saveConfigurationFile(session, model, decodeRead(model, session, unit.image, "nothing was saved"), path);
        said = "saved to " + path;
      } catch (const HeadlessError& failure) {
        // The read went well but decoding or saving did not: changing the outcome makes summarise
        // count the unit as failed, while the loop goes on to the next.
        unit.outcome.result = OperationResult::unknown;
        said = failure.what();
      }
    } else {
      said = failureText(unit, model);
    }
    out << unit.port << "\t#" << unit.serial << '\t' << said << '\n';
  }
  out.flush();
  summarise(units, model, "read and saved", note);
}
