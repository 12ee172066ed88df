/*
 * Runs the one command that the parsed options name and throws CliError or UsageError when it
 * cannot finish. Results go to `out`, confirmations and side remarks to `note`, and the password
 * prompt straight to standard error. Reading, writing and comparing with a unit share one path:
 * look up the model, open its link, and let runHere drive a ReadOperation or WriteOperation step
 * by step, asking for a password if the unit is locked. The commands that work on files alone skip
 * the link and take a model of either catalogue. Options a command needs are dereferenced
 * directly, so parsing must have filled them in before runCliCommand is called.
 */
#include "cli_commands.h"

#include "channel_wishes.h"
#include "cli_every_unit.h"
#include "cli_nfc.h"
#include "cli_usb.h"
#include "models/band_map.h"
#include "models/configuration_diff.h"
#include "models/filter_planner.h"
#include "operations/kept_configurations.h"

#include <nlohmann/json.hpp>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <vector>

#include "i18n/strings.h"
#include "models/orv_device.h"
#include "models/orv_device_dsp.h"
#include "models/orv_device_list.h"
#include "operations/device_operations.h"
#include "operations/operation_sequence.h"
#include "password_text.h"
#include "screen/device_manager/bloc_device_manager.h"
#include "screen/device_manager/headless_device_manager.h"
#include "screen/devices_browser/bloc_devices_browser.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/masked_bytes.h"
#include "utils/usb_utils.h"

namespace {

constexpr std::string_view kTag = "cli_commands";

using Bytes = std::vector<std::uint8_t>;
using Model = CatalogueModel;

// A configuration in JSON takes some tens of kilobytes; anything far larger is not one.
constexpr std::size_t kMostJsonBytes = 4 * 1024 * 1024;

// ---- both links ------------------------------------------------------------------

Model findModel(const CliOptions& options) {
  return options.link == CliLink::nfc ? findNfcModel(*options.model) : findUsbModel(*options.model);
}

// Files need no link: a model of either catalogue (their IDs do not meet).
Model findFileModel(std::int64_t id) {
  // The USB catalogue goes first, and the NFC one is searched only after an UnknownModelError; any
  // other exception from the first lookup leaves at once.
  try {
    return findUsbModel(id);
  } catch (const UnknownModelError& usb) {
    try {
      return findNfcModel(id);
    } catch (const UnknownModelError& nfc) {
      // "unknown model ID N: the USB models are …" and "… the NFC models are …", as one.
      const std::string first = usb.what();
      const std::string second = nfc.what();
      const std::size_t hint = first.find("; 'orvusb-cli list'");
      const std::size_t models = second.find("the NFC models");
      // Both markers must be present before the texts are cut. If the wording of either message
      // changes, the merge is given up and the NFC lookup's error, the one being handled here, is
      // rethrown as it is.
      if (hint == std::string::npos || models == std::string::npos) throw;
      // The first text is kept up to its hint and the second from "the NFC models" on, so the ID
      // is reported once and both lists of models follow it.
      throw UnknownModelError(first.substr(0, hint) + "; " + second.substr(models));
    }
  }
}

std::unique_ptr<UnitLink> openLink(const CliOptions& options, const Model& model) {
  if (options.link == CliLink::nfc) return openNfcLink(options, model);
  // A USB model is checked for attachment before a port is chosen, so a missing unit is reported
  // as such first. NFC has returned by now and does its own opening.
  attachOrFail(model);
  return usbLinkTo(model, chosenPort(options, model));
}

// The CLI's way to read the unit again, where the window says READ.
std::string readCommand(const Model& model, CliLink link) {
  // For ID 12 over NFC this gives: run 'orvusb-cli read --link nfc --model 12 --out FILE'. USB is
  // the default link, so it is not spelled out.
  return std::string("run 'orvusb-cli read ") + (link == CliLink::nfc ? "--link nfc " : "") + "--model " +
         std::to_string(model.entry->deviceId) + " --out FILE'";
}

// A failed operation ends the command with the application's text, naming the CLI's command.
void orFail(const OperationOutcome& outcome, const Model& model, CliLink link) {
  // Returns quietly on success, so callers can go straight on to use what the operation produced.
  if (!outcome.ok()) {
    throw CliError(outcomeText(outcome, model.entry->name, readCommand(model, link), "run the same command again"));
  }
}

// ---- passwords ------------------------------------------------------------------

struct termios gSavedTerminal;
// Set while the terminal has echo off, which also means gSavedTerminal holds the settings to
// restore. The signal handler reads it, hence volatile sig_atomic_t, a type a handler may access
// while the main flow is interrupted.
volatile std::sig_atomic_t gEchoOff = 0;

// Puts the echo back if it is off, then lets the signal end the process in the default way.
// Raising it again, rather than exiting, makes the parent shell see a death by that signal.
void restoreEchoAndDie(int signal) {
  if (gEchoOff) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// One line from a terminal, typed without echo.
std::optional<std::string> askOnTerminal(const std::string& deviceName) {
  // The prompt goes to standard error, so redirected standard output holds no trace of it.
  std::cerr << "Password of " << deviceName << ": " << std::flush;
  termios quiet{};
  // When the settings cannot be read the password is still asked for, but its typing stays
  // visible.
  const bool canHide = tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0;
  if (canHide) {
    quiet = gSavedTerminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    // The handlers are in place before the echo goes off; otherwise Ctrl-C at the prompt would
    // leave the user's shell without echo.
    std::signal(SIGINT, restoreEchoAndDie);
    std::signal(SIGTERM, restoreEchoAndDie);
    // TCSAFLUSH drops keys typed before the prompt, so they do not become part of the password.
    // The flag becomes 1 only if the change was accepted.
    gEchoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  std::string line;
  // getline fails when the input ends before any character. An empty line counts as got and comes
  // back as an empty string, while end of input becomes nullopt.
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (gEchoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  gEchoOff = 0;
  // The user's Enter was not echoed, so the line break is written here.
  std::cerr << '\n';
  if (!got) return std::nullopt;
  return line;
}

// The unit's password, when it is locked: from standard input or the
// terminal. Nothing given, or no number from 0 to 999, ends the command
// before anything is sent.
std::optional<std::int64_t> passwordFor(const Model& model, const UnitOperation& operation,
                                        const CliOptions& options, const std::string& consequence) {
  // An empty result means that the unit needs no password; a locked unit yields a value or an
  // exception.
  if (!operation.locked()) return std::nullopt;
  logInfo(model.entry->name + " is locked: password check", kTag);
  // Without --password-stdin, a pipe or file on standard input is never read as a password; the
  // command stops and says how to supply one.
  if (!options.passwordFromStdin && !isatty(STDIN_FILENO)) {
    throw CliError(model.entry->name + " is locked with a password; " + consequence +
                   ". Run again with --password-stdin and give the password on standard input, or from a "
                   "terminal to be asked for it");
  }
  const PasswordEntry entry =
      options.passwordFromStdin ? readPasswordLine(std::cin) : parsePassword(askOnTerminal(model.entry->name));
  if (entry.value) return entry.value;
  const std::string where = options.passwordFromStdin ? "on the first line of standard input" : "at the prompt";
  const std::string why = passwordProblemText(entry.problem, where);
  // A missing password and a malformed one get different advice: the first says which passwords
  // will do, the second that digits are expected.
  if (entry.problem == PasswordProblem::notGiven) {
    throw CliError(model.entry->name + " is locked and " + why + "; " + consequence +
                   ". Give its user or global password, a number from 0 to 999");
  }
  throw CliError(why + "; " + consequence + ". Give the user or global password of " + model.entry->name +
                 " as digits only");
}

// Runs an operation at once on the link: the password, when the unit is
// locked, from standard input or the terminal.
template <class Operation>
OperationOutcome runHere(const std::shared_ptr<Operation>& operation, UnitLink& link, const Model& model,
                         const CliOptions& options, const std::string& consequence,
                         void (*run)(std::shared_ptr<Operation>, const OperationDriver&, OutcomeHandler),
                         decltype(OperationDriver::confirmWrite) confirmWrite = {}) {
  // The driver's callbacks answer on the spot: a link step is run and its outcome handed on before
  // the callback returns. That is why they may capture the link, the options and the other locals
  // by reference; a driver that kept them for later would be left with dangling references.
  const OperationDriver driver{
      [&link](LinkStep step, OutcomeHandler then) { then(step(link)); },
      [&](PasswordHandler then) { then(passwordFor(model, *operation, options, consequence)); },
      {},
      std::move(confirmWrite)};
  OperationOutcome outcome;
  // `run` has to deliver its result before it returns, because `outcome` is a local variable that
  // is returned right after.
  run(operation, driver, [&outcome](OperationOutcome result) { outcome = std::move(result); });
  return outcome;
}

// ---- commands ---------------------------------------------------------------------

void runList(const CliOptions& options, std::ostream& out) {
  if (options.link == CliLink::nfc) return runNfcList(options, out);
  const OrvDeviceCategoryList catalogue = loadCatalogue();
  // USB is initialised before the categories are registered and the ports are queried.
  OrvUsbInitialize();
  for (const OrvDeviceCategory* category : usbCategories(catalogue)) {
    // marks[i] belongs to category->devices[i]; the loop relies on the two having the same order
    // and length.
    const std::vector<bool> marks = DevicesBrowserBloc::registerUsbCategory(*category);
    for (std::size_t i = 0; i < category->devices.size(); ++i) {
      const OrvDevice& entry = *category->devices[i];
      // With --units, a model that has no unit plugged in prints nothing, and one with two units
      // prints two lines.
      if (options.units) {
        // One line per unit plugged in: where, which model.
        for (const std::string& port : orvUsbPortsOf(static_cast<int>(entry.deviceId))) {
          out << port << '\t' << entry.name << '\t' << entry.deviceId << '\t' << "attached" << '\n';
        }
        continue;
      }
      out << entry.name << '\t' << entry.deviceId << '\t' << usbIdText(entry.deviceId) << '\t'
          << (marks[i] ? "attached" : "detached") << '\n';
    }
  }
}

std::string mhzText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string result = text;
  // Three decimals are always printed, so the decimal point stops the trimming: 470 becomes
  // "470.000", then "470.", and keeps its own zero. 177.5 becomes "177.500", then "177.5".
  result.erase(result.find_last_not_of('0') + 1);
  if (!result.empty() && result.back() == '.') result.pop_back();
  return result;
}

std::string bandText(const BandPlan& band) {
  // `floor` is the channel number at index `lower`, so the last channel is floor + upper - lower.
  // With prefix "E", floor 5, lower 0 and upper 7 the text starts "E5..E12" and ends "(index
  // 0..7)".
  return band.prefix + std::to_string(band.floor) + ".." + band.prefix +
         std::to_string(band.floor + band.upper - band.lower) + " from " + mhzText(band.freqStart) + " MHz in " +
         std::to_string(band.freqStep) + " MHz steps (index " + std::to_string(band.lower) + ".." +
         std::to_string(band.upper) + ")";
}

void runPlans(std::ostream& out) {
  Channel_Plans plans;
  try {
    plans = Channel_Plans::getFromJsonAsset();
  } catch (const std::exception& error) {
    throw CliError(std::string("the channel plans cannot be read (") + error.what() +
                   "): reinstall ORV USB's data files");
  }
  for (std::size_t i = 0; i < plans.plans.size(); ++i) {
    const Plan& plan = plans.plans[i];
    if (i > 0) out << '\n';
    out << "plan " << i << ": " << plan.name << " (id " << plan.id << ")\n";
    out << "  VHF " << bandText(plan.vhf) << '\n';
    out << "  DAB";
    // The range needs both ends; with fewer than two values the line shows just the index.
    if (plan.dab.values.size() >= 2) out << ' ' << mhzText(plan.dab.values[0]) << ".." << mhzText(plan.dab.values[1]) << " MHz";
    out << " (index " << plan.dab.index << ")\n";
    out << "  UHF " << bandText(plan.uhf) << '\n';
    out << "  LTE limits: 4G index " << plan.lte.index4G << ", 5G index " << plan.lte.index5G << '\n';
    out << "  index\tchannel\tMHz\n";
    for (const LookUpTableElement& element : plan.buildLookUpTable()) {
      out << "  " << element.index << '\t' << element.name << '\t' << mhzText(element.freq) << '\n';
    }
  }
}

// What the unit holds, read and decoded in `session`; `consequence` ends a failure's text.
std::shared_ptr<OrvDeviceDsp> readUnit(const CliOptions& options, const Model& model, DeviceManagerSession& session,
                                       const std::string& consequence) {
  const std::unique_ptr<UnitLink> link = openLink(options, model);
  auto operation = std::make_shared<ReadOperation>(model.unit());
  // A failure throws here, so the image decoded below comes from a read that succeeded.
  orFail(runHere(operation, *link, model, options, consequence, runRead), model, options.link);

  // Unknown bytes are worth a warning but do not stop the read; the image is still decoded and
  // returned.
  if (!operation->unknownBytes().empty()) {
    std::cerr << "orvusb-cli: warning: " << fill(t().read_unknown_bytes, {problemsText(operation->unknownBytes())})
              << '\n';
  }
  return decodeRead(model, session, operation->unitImage(), consequence);
}

void runReadCommand(const CliOptions& options, std::ostream& note) {
  const Model model = findModel(options);
  // One session serves both the decoding in readUnit and the saving, so it is created here rather
  // than in readUnit.
  DeviceManagerSession session;
  const std::shared_ptr<OrvDeviceDsp> device = readUnit(options, model, session, "nothing was saved");
  saveConfigurationFile(session, model, device, *options.out);
  note << "orvusb-cli: configuration of " << model.entry->name << " saved to " << *options.out << '\n';
}

void runWriteCommand(const CliOptions& options, std::ostream& note) {
  const Model model = findModel(options);
  const std::string& path = *options.input;
  DeviceManagerSession session;
  // The file is loaded and the operation prepared before the link is opened, so a wrong file or a
  // configuration that cannot be prepared ends the command without contacting the unit.
  const DeviceManagerStateLoaded loaded = loadConfigurationFile(session, model, path);
  // The plans are handed over before the overlap check and before the write operation takes the
  // configuration.
  loaded.device->setChannelPlans(model.plans);
  if (const std::optional<std::string> warning = loaded.device->overlapWarning()) {
    // A script cannot answer a question: the write goes on, the warning stays on standard error.
    std::cerr << "orvusb-cli: warning: " << *warning << '\n';
  }

  auto operation = std::make_shared<WriteOperation>(model.unit(), *loaded.device);
  // The history is attached before the operation is prepared and run; with --no-history the
  // operation gets none.
  if (!options.noHistory) operation->keepHistoryIn(std::make_shared<UnitHistory>(UnitHistory::defaultDataFolder()));
  orFail(operation->prepare(), model, options.link);
  const std::unique_ptr<UnitLink> link = openLink(options, model);
  // A script cannot answer: what the write changes is said, and it goes on.
  const auto sayChanges = [&note](const WriteOperation& write, std::function<void(bool)> then) {
    if (const std::string changes = write.changesText(); !changes.empty()) note << "orvusb-cli: " << changes << '\n';
    // This is the go-ahead the operation asks for before writing; true is given whether or not
    // there were changes to report.
    then(true);
  };
  orFail(runHere(operation, *link, model, options, "nothing was written", runWrite, sayChanges), model, options.link);
  note << "orvusb-cli: " << path << " written to " << model.entry->name << " and verified\n";
  // The write has already succeeded at this point, so a history that could not be kept is a remark
  // and not a failure.
  if (const std::optional<std::string>& notKept = operation->historyNotKept()) {
    note << "orvusb-cli: warning: " << fill(t().history_not_kept, {*notKept}) << '\n';
  }
}

void runDecode(const CliOptions& options, std::ostream& out) {
  const Model model = findFileModel(*options.model);
  DeviceManagerSession session;
  const DeviceManagerStateLoaded loaded = loadConfigurationFile(session, model, *options.input);
  // The model's own ID, so the output encodes again with the same --model (a
  // firmware library's second model carries the first one's ID in its description).
  OrvDeviceDsp shown = *loaded.device;
  shown.deviceId = model.entry->deviceId;
  out << shown.toJson().dump(2) << '\n';
}

void runEncode(const CliOptions& options, std::ostream& note) {
  const Model model = findFileModel(*options.model);
  const std::string& path = *options.input;
  // The read is capped at kMostJsonBytes, 4,194,304 bytes, before any parsing starts.
  const Bytes bytes = readInputFile(path, kMostJsonBytes);
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& error) {
    throw CliError(path + " is not valid JSON (" + error.what() + "): fix it and run again");
  }
  std::shared_ptr<OrvDeviceDsp> device;
  try {
    // Valid JSON can still lack a key or hold a wrong value; that arrives as a DataError and is
    // reported apart from a syntax error.
    device = std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(json, path));
  } catch (const DataError& error) {
    throw CliError(std::string(error.what()) + ": " + path + " is not a configuration of " + model.entry->name +
                   "; fix that key and run again");
  }
  // decode gives the model's own ID; its description's ID is what the unit holds.
  if (device->deviceId != model.entry->deviceId && device->deviceId != model.description->deviceId) {
    throw CliError(path + " is a configuration of device ID " + std::to_string(device->deviceId) + ", not of " +
                   model.entry->name + " (" + std::to_string(model.entry->deviceId) + "): check --model");
  }
  device->deviceId = model.description->deviceId;
  // A different layout is refused and not converted, since the file is saved in the layout of this
  // model.
  if (device->cfgversion != model.description->cfgversion) {
    throw CliError(path + " uses layout \"" + device->cfgversion + "\", but " + model.entry->name + " uses \"" +
                   model.description->cfgversion + "\": fix \"cfgversion\"");
  }
  DeviceManagerSession session;
  saveConfigurationFile(session, model, device, *options.out);
  note << "orvusb-cli: configuration of " << model.entry->name << " saved to " << *options.out << '\n';
}

// The filters planned for the wanted channels, printed; saved only when
// every channel was placed.
void runFill(const CliOptions& options, std::ostream& out, std::ostream& note) {
  const Model model = findFileModel(*options.model);
  DeviceManagerSession session;
  // Without --from the start is a copy of the model's description, so planning does not alter the
  // catalogue's own object.
  std::shared_ptr<OrvDeviceDsp> device =
      options.from ? loadConfigurationFile(session, model, *options.from).device
                   : std::make_shared<OrvDeviceDsp>(*model.description);
  if (options.plan) {
    const auto& names = device->extras.plans.availables;
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
      // Letter case is ignored, but the lengths must agree: the form of std::equal with both ends
      // given returns false for a mere prefix. The casts matter because tolower is undefined for a
      // negative char.
      return std::equal(name.begin(), name.end(), options.plan->begin(), options.plan->end(),
                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                    std::tolower(static_cast<unsigned char>(b)); });
    });
    if (found == names.end()) {
      std::string known;
      for (const std::string& name : names) known += (known.empty() ? "" : ", ") + name;
      throw UsageError("--plan " + *options.plan + " is no plan of " + model.entry->name + "; its plans: " + known);
    }
    // The position in the list of names is what the configuration stores. It is set before the
    // plan is fetched, so the wishes, the planner and the saved file all use the chosen plan.
    device->extras.plans.value = found - names.begin();
  }
  const Plan plan = model.plans->getPlan(device->extras.plans.value);
  const std::vector<WantedChannels> wishes = parseChannelWishes(options.wishes, *device, plan);
  const FilterPlan planned = planFilters(*device, plan, wishes, options.allowGaps);
  const std::vector<LookUpTableElement> table = plan.buildLookUpTable();
  for (std::size_t i = 0; i < planned.filters.size(); ++i) {
    const PlannedFilter& filter = planned.filters[i];
    // "?" remains if no input of the device has the filter's input ID.
    std::string input = "?";
    for (const Input& candidate : device->inputs) {
      if (candidate.id == filter.input) input = candidate.name;
    }
    out << i + 1 << ' ' << input << ' ' << channelsText(table, filter.inIndex, filter.band) << " -> "
        << channelsText(table, filter.outIndex, filter.band) << '\n';
  }
  // The filters that could be placed are already printed, so an incomplete plan still shows how
  // far it got, but nothing is applied or saved.
  if (!planned.complete()) {
    std::string reasons;
    // Each reason brings the line break and prefix for the text after it. Reasons A and B give
    // "A", then "orvusb-cli: B", then "orvusb-cli: nothing was saved", each on its own line.
    for (const std::string& line : planned.unplaced) reasons += line + "\norvusb-cli: ";
    throw CliError(reasons + "nothing was saved");
  }
  applyFilterPlan(*device, planned);
  saveConfigurationFile(session, model, device, *options.out);
  note << "orvusb-cli: " << planned.filters.size() << (planned.filters.size() == 1 ? " filter of " : " filters of ")
       << model.entry->name << " saved to " << *options.out << '\n';
}

// Two files, or the unit and a file: what a write of the file would change.
void runDiff(const CliOptions& options, std::ostream& out) {
  // One name means the unit is the old side and the file the new one; with two names the first
  // file is the old side.
  const bool withUnit = options.compared.size() == 1;
  // A comparison with the unit needs a model of the chosen link, while two files can belong to
  // either catalogue.
  const Model model = withUnit ? findModel(options) : findFileModel(*options.model);
  // Each side gets its own session, so loading one configuration does not disturb the other.
  DeviceManagerSession first;
  DeviceManagerSession second;
  // The file is checked before the unit is read, so a wrong file costs no exchange.
  const DeviceManagerStateLoaded b = loadConfigurationFile(second, model, options.compared.back());
  const std::shared_ptr<OrvDeviceDsp> a = withUnit ? readUnit(options, model, first, "nothing was compared")
                                                   : loadConfigurationFile(first, model, options.compared[0]).device;
  const std::vector<SettingChange> changes = compareConfigurations(*a, *b.device, *model.plans);
  for (const SettingChange& change : changes) out << changeText(change) << '\n';
  // Differences end the command with a CliError after they have been listed, which lets a script
  // tell them from equality. Equal configurations print nothing and return normally.
  if (changes.size() == 1) throw CliError("1 setting differs");
  if (!changes.empty()) throw CliError(std::to_string(changes.size()) + " settings differ");
}

// The largest serial number the model's identity bytes hold.
std::int64_t largestSerial(const Model& model) {
  // Three bytes give 2^24 - 1 = 16777215. The cap of 7 keeps the shift at 56 bits or less; 8 bytes
  // would shift a 64-bit value by 64, which is undefined.
  const std::size_t bytes = std::min<std::size_t>(model.layout.serialNbr.size(), 7);
  return (std::int64_t{1} << (8 * bytes)) - 1;
}

void runHistory(const CliOptions& options, std::ostream& out, std::ostream& note) {
  const Model model = findFileModel(*options.model);
  // A serial number too large for the model can have no history, so it is reported as a usage
  // error before any folder is looked at.
  if (options.serial && *options.serial > largestSerial(model)) {
    throw UsageError("--serial of " + model.entry->name + " is a number from 0 to " +
                     std::to_string(largestSerial(model)) + " (not " + std::to_string(*options.serial) + ")");
  }
  const UnitHistory history = UnitHistory::inUsersDataFolder();
  if (history.root().empty()) {
    throw CliError("neither HOME nor XDG_DATA_HOME is set, so there is no history to list; set HOME and run again");
  }
  UnitHistory::Serials serials;
  // A given serial number is taken as it is, without checking that the history knows it; if
  // nothing is found, the count below ends the command.
  if (options.serial) {
    serials.serials = {*options.serial};
  } else {
    serials = history.serials(*options.model);
    if (!serials.failure.empty()) throw CliError("the history cannot be read: " + serials.failure);
  }
  std::size_t listed = 0;
  for (const std::int64_t serial : serials.serials) {
    const KeptConfigurations kept = readKeptConfigurations(history, model.unit(), serial);
    if (!kept.failure.empty()) throw CliError("the history cannot be read: " + kept.failure);
    // Skipped items are named in the notes and do not count as listed.
    for (const std::string& skipped : kept.skipped) note << "orvusb-cli: skipped " << skipped << '\n';
    for (const KeptConfiguration& item : kept.kept) {
      out << model.entry->name << " #" << serial << "  " << keptTimeText(item.entry)
          << (item.entry.future ? " (dated in the future)" : "") << "  " << historyKindText(item.entry.kind) << "  "
          << item.entry.path.string();
      // An entry whose configuration cannot be read still gets its line and counts as listed, so
      // the user learns that the file exists and why it is of no use.
      if (!item.configuration) out << "  unreadable: " << item.entry.unreadable;
      out << '\n';
      ++listed;
    }
  }
  // The count runs over all the serial numbers, so one unit without entries is no failure as long
  // as another has some.
  if (listed == 0) {
    throw CliError("nothing kept of " + model.entry->name + (options.serial ? " #" + std::to_string(*options.serial) : "") +
                   " in " + history.root().string() + ": a write keeps what the unit held");
  }
}

}  // namespace

void runCliCommand(const CliOptions& options, std::ostream& out, std::ostream& note) {
  // There is no default case, so a compiler that checks switches over enums can point out a
  // command added to CliCommand but not handled here. Help and version print nothing from here.
  switch (options.command) {
    case CliCommand::help:
    case CliCommand::version:
      return;
    case CliCommand::list:
      return runList(options, out);
    case CliCommand::plans:
      return runPlans(out);
    case CliCommand::read:
      return options.allUnits ? runReadEveryUnit(options, out, note) : runReadCommand(options, note);
    case CliCommand::write:
      return options.allUnits ? runWriteEveryUnit(options, out, note) : runWriteCommand(options, note);
    case CliCommand::decode:
      return runDecode(options, out);
    case CliCommand::encode:
      return runEncode(options, note);
    case CliCommand::fill:
      return runFill(options, out, note);
    case CliCommand::diff:
      return runDiff(options, out);
    case CliCommand::history:
      return runHistory(options, out, note);
  }
}
