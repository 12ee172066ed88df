#include "cli_commands.h"

#include <nlohmann/json.hpp>
#include <termios.h>
#include <unistd.h>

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

#include "global_var.h"
#include "i18n/strings.h"
#include "models/orv_device.h"
#include "models/orv_device_dsp.h"
#include "models/orv_device_list.h"
#include "operations/device_operations.h"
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

// ---- USB ----------------------------------------------------------------------

// Starts the link and registers the model's USB category as the browser does.
void attachOrFail(const Model& model) {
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
  // Byte dumps of the write show everything but the password bytes.
  orvUsbSetSecretOffsets(passwordOffsets(model.layout));
}

// The CLI's way to read the unit again, where the window says READ.
std::string readCommand(const Model& model) {
  return "run 'orvusb-cli read --model " + std::to_string(model.entry->deviceId) + " --out FILE'";
}

// A failed operation ends the command with the application's text, naming the CLI's command.
void orFail(const OperationOutcome& outcome, const Model& model) {
  if (!outcome.ok()) throw CliError(outcomeText(outcome, model.entry->name, readCommand(model)));
}

// ---- passwords ------------------------------------------------------------------

struct termios gSavedTerminal;
volatile std::sig_atomic_t gEchoOff = 0;

void restoreEchoAndDie(int signal) {
  if (gEchoOff) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// One line from a terminal, typed without echo.
std::optional<std::string> askOnTerminal(const std::string& deviceName) {
  std::cerr << "Password of " << deviceName << ": " << std::flush;
  termios quiet{};
  const bool canHide = tcgetattr(STDIN_FILENO, &gSavedTerminal) == 0;
  if (canHide) {
    quiet = gSavedTerminal;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    std::signal(SIGINT, restoreEchoAndDie);
    std::signal(SIGTERM, restoreEchoAndDie);
    gEchoOff = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(std::cin, line));
  if (gEchoOff) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedTerminal);
  gEchoOff = 0;
  std::cerr << '\n';
  if (!got) return std::nullopt;
  return line;
}

// The unit's password, when it is locked: from standard input or the terminal.
std::optional<std::int64_t> passwordFor(const Model& model, const UnitOperation& operation,
                                        const CliOptions& options, const std::string& consequence) {
  if (!operation.locked()) return std::nullopt;
  logInfo(model.entry->name + " is locked: password check", kTag);
  if (options.passwordFromStdin) return readPasswordLine(std::cin);
  if (!isatty(STDIN_FILENO)) {
    throw CliError(model.entry->name + " is locked with a password; " + consequence +
                   ". Run again with --password-stdin and give the password on standard input, or from a "
                   "terminal to be asked for it");
  }
  return parsePassword(askOnTerminal(model.entry->name));
}

// ---- commands ---------------------------------------------------------------------

void runList(std::ostream& out) {
  const OrvDeviceCategoryList catalogue = loadCatalogue();
  OrvUsbInitialize();
  for (const OrvDeviceCategory* category : usbCategories(catalogue)) {
    const std::vector<bool> marks = DevicesBrowserBloc::registerUsbCategory(*category);
    for (std::size_t i = 0; i < category->devices.size(); ++i) {
      const OrvDevice& entry = *category->devices[i];
      out << entry.name << '\t' << entry.deviceId << '\t' << usbIdText(entry.deviceId) << '\t'
          << (marks[i] ? "attached" : "detached") << '\n';
    }
  }
}

std::string mhzText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  std::string result = text;
  result.erase(result.find_last_not_of('0') + 1);
  if (!result.empty() && result.back() == '.') result.pop_back();
  return result;
}

std::string bandText(const BandPlan& band) {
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

void runRead(const CliOptions& options, std::ostream& note) {
  const Model model = findUsbModel(*options.model);
  attachOrFail(model);
  UsbUnitLink link(static_cast<int>(model.entry->deviceId));
  ReadOperation operation(model.unit());
  orFail(operation.readUnit(link), model);
  orFail(operation.finish(passwordFor(model, operation, options, "nothing was saved")), model);

  DeviceManagerSession session;
  const std::vector<DeviceManagerState> states =
      session.run(LoadDeviceUSB{model.entry->deviceId, operation.unitImage()});
  const auto* loaded = findState<DeviceManagerStateLoaded>(states);
  if (!loaded || !loaded->device) {
    const auto* error = findState<DeviceManagerStateDecodeError>(states);
    throw CliError("the configuration read from " + model.entry->name + " cannot be decoded" +
                   (error ? " (" + error->message + ")" : std::string()) + "; nothing was saved");
  }
  if (!operation.unknownBytes().empty()) {
    std::cerr << "orvusb-cli: warning: " << fill(t().read_unknown_bytes, {problemsText(operation.unknownBytes())})
              << '\n';
  }
  saveConfigurationFile(session, model, loaded->device, *options.out);
  note << "orvusb-cli: configuration of " << model.entry->name << " saved to " << *options.out << '\n';
}

void runWrite(const CliOptions& options, std::ostream& note) {
  const Model model = findUsbModel(*options.model);
  const std::string& path = *options.input;
  DeviceManagerSession session;
  const DeviceManagerStateLoaded loaded = loadConfigurationFile(session, model, path);
  loaded.device->setChannelPlans(model.plans);
  if (const std::optional<std::string> warning = loaded.device->overlapWarning()) {
    // A script cannot answer a question: the write goes on, the warning stays on standard error.
    std::cerr << "orvusb-cli: warning: " << *warning << '\n';
  }

  WriteOperation operation(model.unit(), *loaded.device);
  orFail(operation.prepare(), model);
  attachOrFail(model);
  UsbUnitLink link(static_cast<int>(model.entry->deviceId));
  orFail(operation.readUnit(link), model);
  orFail(operation.finish(link, passwordFor(model, operation, options, "nothing was written")), model);
  note << "orvusb-cli: " << path << " written to " << model.entry->name << " and verified\n";
}

void runDecode(const CliOptions& options, std::ostream& out) {
  const Model model = findUsbModel(*options.model);
  DeviceManagerSession session;
  const DeviceManagerStateLoaded loaded = loadConfigurationFile(session, model, *options.input);
  out << loaded.device->toJson().dump(2) << '\n';
}

void runEncode(const CliOptions& options, std::ostream& note) {
  const Model model = findUsbModel(*options.model);
  const std::string& path = *options.input;
  const Bytes bytes = readInputFile(path, kMostJsonBytes);
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& error) {
    throw CliError(path + " is not valid JSON (" + error.what() + "): fix it and run again");
  }
  std::shared_ptr<OrvDeviceDsp> device;
  try {
    device = std::make_shared<OrvDeviceDsp>(OrvDeviceDsp::fromJson(json, path));
  } catch (const DataError& error) {
    throw CliError(std::string(error.what()) + ": " + path + " is not a configuration of " + model.entry->name +
                   "; fix that key and run again");
  }
  if (device->deviceId != model.entry->deviceId) {
    throw CliError(path + " is a configuration of device ID " + std::to_string(device->deviceId) + ", not of " +
                   model.entry->name + " (" + std::to_string(model.entry->deviceId) + "): check --model");
  }
  if (device->cfgversion != model.description->cfgversion) {
    throw CliError(path + " uses layout \"" + device->cfgversion + "\", but " + model.entry->name + " uses \"" +
                   model.description->cfgversion + "\": fix \"cfgversion\"");
  }
  DeviceManagerSession session;
  saveConfigurationFile(session, model, device, *options.out);
  note << "orvusb-cli: configuration of " << model.entry->name << " saved to " << *options.out << '\n';
}

}  // namespace

void runCliCommand(const CliOptions& options, std::ostream& out, std::ostream& note) {
  switch (options.command) {
    case CliCommand::help:
    case CliCommand::version:
      return;
    case CliCommand::list:
      return runList(out);
    case CliCommand::plans:
      return runPlans(out);
    case CliCommand::read:
      return runRead(options, note);
    case CliCommand::write:
      return runWrite(options, note);
    case CliCommand::decode:
      return runDecode(options, out);
    case CliCommand::encode:
      return runEncode(options, note);
  }
}
