/*
 * Turns the screen's events into states: it loads and decodes models, and saves, checks and loads
 * configuration files. onEvent emits Idle, makes sure the plans and layouts are loaded, then
 * passes the event to its handler, which reports by emitting further states. Handlers can
 * therefore use both tables without testing them. A model starts as a description read by
 * loadDescription, and decodeInto fills it from an image. A configuration file takes two steps: it
 * is checked and its bytes are handed out in ConfigLoaded, and they become a model when they
 * return as LoadDeviceUSB.
 */
#include "screen/device_manager/bloc_device_manager.h"

#include "models/image_decoding.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "global_var.h"
#include "i18n/strings.h"
#include "models/orv_device_list.h"
#include "utils/decode_error.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "platform/file_dialogs.h"
#include "platform/pdf_writer.h"
#include "models/unit_identity.h"
#include "utils/atomic_file.h"
#include "utils/bounded_file.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/local_time.h"
#include "utils/overloaded.h"

namespace {

constexpr std::string_view kTag = "bloc_device_manager";

// A slash in a device name would otherwise act as a folder separator in the file paths built from
// it.
std::string withoutSlashes(std::string name) {
  name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
  return name;
}

std::string nameOf(const std::shared_ptr<OrvDeviceDsp>& device) { return device ? device->name : "<none>"; }

std::string descriptionPath(std::int64_t id) { return "assets/configs/devs/" + std::to_string(id) + ".json"; }

}  // namespace

std::string describe(const DeviceManagerEvent& event) {
  return std::visit(Overloaded{
                        [](const LoadDevice& e) { return "LoadDevice - " + std::to_string(e.deviceId); },
                        [](const LoadDeviceUSB& e) { return "LoadDeviceUSB - " + std::to_string(e.deviceId); },
                        [](const MakeDevicePdfConfig& e) { return "MakeDevicePdfConfig - " + nameOf(e.device); },
                        [](const MakeDeviceFileConfig& e) { return "MakeDeviceFileConfig - " + nameOf(e.device); },
                        [](const LoadDeviceFileConfig& e) { return "LoadDeviceFileConfig - " + nameOf(e.device); },
                    },
                    event);
}

std::string describe(const DeviceManagerState& state) {
  // There is no catch-all lambda, so a new state without its own line here does not compile. The
  // lambdas must all return std::string, which is why the plain literals are wrapped.
  return std::visit(
      Overloaded{
          [](const DeviceManagerStateIdle&) { return std::string("DeviceManagerStateIdle"); },
          [](const DeviceManagerStateLoading&) { return std::string("DeviceManagerStateLoading"); },
          [](const DeviceManagerStateLoaded& s) { return "DeviceManagerStateLoaded { " + nameOf(s.device) + " }"; },
          [](const DeviceManagerStateError& s) { return "DeviceManagerStateError { " + std::to_string(s.code) + " }"; },
          [](const DeviceManagerStateWrongDevice& s) {
            return "DeviceManagerStateWrongDevice { fwMin: " + std::to_string(s.fwMin) +
                   ", fwRead: " + std::to_string(s.fwRead) + " }";
          },
          [](const DeviceManagerStatePdfCreated&) { return std::string("DeviceManagerStatePdfCreated"); },
          [](const DeviceManagerStateConfigLoaded& s) {
            return "DeviceManagerStateConfigLoaded { " + std::to_string(s.buffer.size()) + " bytes }";
          },
          [](const DeviceManagerStateConfigSaved& s) {
            return std::string("DeviceManagerStateConfigSaved { ") + (s.ok ? "ok" : "failed") + " }";
          },
          [](const DeviceManagerStateDecodeError& s) { return "DeviceManagerStateDecodeError { " + s.message + " }"; },
      },
      state);
}

// An empty `today` falls back to localNow, so today_ can be called without a test.
DeviceManagerBloc::DeviceManagerBloc(FileDialogs& fileDialogs, PdfWriter& pdfWriter, Today today)
    : ClosableBloc(DeviceManagerStateIdle{}, "DeviceManagerBloc"),
      fileDialogs_(fileDialogs),
      pdfWriter_(pdfWriter),
      today_(today ? std::move(today) : Today(localNow)) {}

std::string DeviceManagerBloc::defaultConfigFileName(const std::string& deviceName, const std::tm& date) {
  char stamp[16];
  // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give "20240305". The remainders keep
  // the numbers short enough for the 16-byte buffer.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d", (date.tm_year + 1900) % 10000, (date.tm_mon + 1) % 100,
                date.tm_mday % 100);
  return withoutSlashes(deviceName) + "_" + stamp + ".txt";
}

std::string DeviceManagerBloc::pdfFilePath(const std::string& folder, const std::string& deviceName) {
  return folder + "/" + withoutSlashes(deviceName) + ".pdf";
}

void DeviceManagerBloc::onEvent(const DeviceManagerEvent& event) {
  emit(DeviceManagerStateIdle{});
  logSuccess("DeviceManagerBloc <mapEventToState> event is \x1b[31m<" + describe(event) + ">\x1b[0m", kTag);

  try {
    // Read once: the plans and layouts are the installation's, whatever the model.
    if (!tables_.plans) tables_.plans = std::make_shared<const Channel_Plans>(Channel_Plans::getFromJsonAsset());
    // Each table is stored as soon as it is read, so if the layouts fail the plans are kept, and
    // the next event tries only the layouts again.
    if (!tables_.layouts) tables_.layouts = std::make_shared<const CFG_versions>(CFG_versions::getFromJsonAsset());
  } catch (const std::exception& error) {
    logError(std::string("DeviceManagerBloc: tables not loaded: ") + error.what(), kTag);
    // Without plans and layouts no model can be made.
    if (std::holds_alternative<LoadDevice>(event) || std::holds_alternative<LoadDeviceUSB>(event)) {
      emit(DeviceManagerStateLoading{});
      emit(DeviceManagerStateError{});
    }
    // The other three events end here with only Idle emitted.
    return;
  }

  std::visit(Overloaded{
                 [&](const LoadDevice& e) { onLoadDevice(e, tables_); },
                 [&](const LoadDeviceUSB& e) { onLoadDeviceUSB(e, tables_); },
                 [&](const MakeDevicePdfConfig& e) { onMakeDevicePdfConfig(e); },
                 [&](const MakeDeviceFileConfig& e) { onMakeDeviceFileConfig(e, tables_); },
                 [&](const LoadDeviceFileConfig& e) { onLoadDeviceFileConfig(e, tables_); },
             },
             event);
}

std::shared_ptr<OrvDeviceDsp> DeviceManagerBloc::loadDescription(std::int64_t id) {
  try {
    return OrvDevice::getFromJsonAsset(descriptionPath(id));
  } catch (const std::exception& error) {
    // A malformed description gives no model, like a missing one.
    logError(std::string("DeviceManagerBloc: description not usable: ") + error.what(), kTag);
    return nullptr;
  }
}

// Both tables must be loaded before the call, as onEvent ensures. A caller that gets false just
// returns, because the state for the screen has already been emitted.
bool DeviceManagerBloc::decodeInto(OrvDeviceDsp& model, std::span<const std::uint8_t> image, const Tables& tables) {
  try {
    // decodeImage finishes its result before the assignment starts, so an exception from it leaves
    // `model` as it was.
    model = decodeImage(model, tables.layouts->getVersionFromName(model.cfgversion), *tables.plans, image);
    return true;
  } catch (const std::exception& error) {
    logError(std::string("DeviceManagerBloc: image not decoded: ") + error.what(), kTag);
    emit(DeviceManagerStateDecodeError{t().wrongdatasize + " (" + error.what() + ").\n" + t().please_retry, {}});
    return false;
  }
}

void DeviceManagerBloc::onLoadDevice(const LoadDevice& event, const Tables& tables) {
  emit(DeviceManagerStateLoading{});
  std::int64_t id = event.deviceId;
  // The catalogue entry's id wins when it is exactly ten times the event's: event id 12 with entry
  // 120 loads 120.json, with entry 125 it loads 12.json.
  if (event.args.device && event.deviceId * 10 == event.args.device->deviceId) id = event.args.device->deviceId;

  std::shared_ptr<OrvDeviceDsp> model = loadDescription(id);
  if (!model) {
    emit(DeviceManagerStateError{});
    return;
  }

  // With an empty buffer both the decoding and the firmware check are skipped, and the model goes
  // out with the values of its description.
  if (!event.buffer.empty()) {
    if (const std::optional<NfcMemoryMap> frame = NfcMemoryMap::generateFromBuffer(event.buffer)) {
      logSuccess("DeviceManagerBloc: load " + model->name + " from \x1b[31mBUFFER\x1b[0m", kTag);
      // The release compared below is read from the image, so the decoding has to come first.
      if (!decodeInto(*model, frame->parameters.buffer, tables)) return;

      const std::int64_t fw = model->info.fw;
      const std::int64_t fwmin = model->newLib.fwmin;
      // fwmin is an upper limit for a description without new-library support and a lower limit
      // for one with it. With fwmin 500, the first kind accepts 500 and refuses 501; the second
      // refuses 499 and accepts 500, and also lets a release of 0 through.
      if (!model->newLib.support) {
        if (fw > fwmin) {
          emit(DeviceManagerStateWrongDevice{fwmin, fw, t().newlibsupported});
          return;
        }
      } else {
        logNewLib("NewLib: fw_min=" + std::to_string(fwmin) + " fw_read_device=" + std::to_string(fw), kTag);
        if (fw < fwmin && fw != 0) {
          emit(DeviceManagerStateWrongDevice{fwmin, fw, t().newlibnotsupported});
          return;
        }
      }
    }
  }
  // The state shares the tables with the controller instead of copying them, which is why they are
  // held as pointers to const.
  emit(DeviceManagerStateLoaded{model, tables.plans, tables.layouts});
}

// Unlike onLoadDevice, this needs an image, takes the id as it is given and does not compare
// firmware releases.
void DeviceManagerBloc::onLoadDeviceUSB(const LoadDeviceUSB& event, const Tables& tables) {
  emit(DeviceManagerStateLoading{});
  std::shared_ptr<OrvDeviceDsp> model = loadDescription(event.deviceId);
  if (!model || event.buffer.empty()) {
    emit(DeviceManagerStateError{});
    return;
  }
  if (!decodeInto(*model, event.buffer, tables)) return;
  emit(DeviceManagerStateLoaded{model, tables.plans, tables.layouts});
}

void DeviceManagerBloc::onMakeDevicePdfConfig(const MakeDevicePdfConfig& event) {
  // A cancelled folder choice is not an error: the state stays Idle.
  if (!event.folder || !event.device) return;
  const std::string path = pdfFilePath(*event.folder, event.device->name);
  if (!pdfWriter_.writeSingleLinePage(path, "Hello World: " + event.device->name)) {
    logError("DeviceManagerBloc: PDF not written: " + path, kTag);
    return;
  }
  logInfo("DeviceManagerBloc: PDF saved into: " + *event.folder, kTag);
  emit(DeviceManagerStatePdfCreated{});
}

// Checks and encodes the values before asking for a path, so a refused configuration never opens
// the save dialog. A cancelled or failed dialog leaves the state at Idle; other outcomes emit
// ConfigSaved.
void DeviceManagerBloc::onMakeDeviceFileConfig(const MakeDeviceFileConfig& event, const Tables& tables) {
  if (!event.device) return;
  const OrvDeviceDsp& model = *event.device;
  const std::string fileName = defaultConfigFileName(model.name, today_());

  DspImage image;
  try {
    const std::shared_ptr<OrvDeviceDsp> description = loadDescription(model.deviceId);
    const cfg_version layout = tables.layouts->getVersionFromName(model.cfgversion);
    // The values are checked against the description, so this runs only when one could be loaded.
    if (description) {
      const std::vector<ConfigProblem> problems = checkValues(model, *description, layout, *tables.plans);
      if (!problems.empty()) {
        // The log asks for the full number of problems, while the message for the screen uses the
        // default of problemsText.
        logError("DeviceManagerBloc: configuration refused: " + problemsText(problems, problems.size()), kTag);
        emit(DeviceManagerStateConfigSaved{false, {}, fill(t().fail_config_refused, {problemsText(problems)}), {}});
        return;
      }
    }
    // The event's device is shared with its sender, so the encoding works on a copy.
    OrvDeviceDsp copy = model;
    image = copy.fromDeviceToBuffer(layout, tables.plans->getPlan(model.extras.plans.value));
    // Files never carry the releases (a loaded file then passes the firmware
    // check) nor the passwords (a site file must not open the unit).
    blankUnitOnlyBytes(layout, image);
  } catch (const std::exception& error) {
    logError(std::string("DeviceManagerBloc: configuration not encoded: ") + error.what(), kTag);
    emit(DeviceManagerStateConfigSaved{false, {}, fill(t().fail_config_refused, {error.what()}), {}});
    return;
  }

  std::optional<std::string> path;
  try {
    path = fileDialogs_.saveFile(t().file_title_save, fileName);
  } catch (const std::exception& error) {
    logError(std::string("DeviceManagerBloc: save dialog failed: ") + error.what(), kTag);
    return;
  }
  if (!path || path->empty()) return;
  logInfo("Selected " + *path, kTag);
  // A returned value is the reason of a failure; nothing means that the file was written.
  if (const std::optional<std::string> failure = writeFileAtomically(*path, image)) {
    logError("DeviceManagerBloc: configuration not written to " + *path + ": " + *failure, kTag);
    emit(DeviceManagerStateConfigSaved{false, *path, fill(t().fail_save, {*path, *failure}), *failure});
    return;
  }
  logSuccess("Saved " + *path, kTag);
  emit(DeviceManagerStateConfigSaved{true, *path, fill(t().saved_to, {*path}), {}});
}

// The order matters: the frame is checked first, then the bytes, and the image is decoded for the
// value check only when both are in order. Each stage returns its own problems at once, so values
// are not judged on an image of the wrong size or model. Exceptions are left to the caller.
std::vector<ConfigProblem> DeviceManagerBloc::checkConfigFile(const OrvDeviceDsp& description,
                                                              std::span<const std::uint8_t> content,
                                                              const Tables& tables) {
  const cfg_version layout = tables.layouts->getVersionFromName(description.cfgversion);
  std::vector<ConfigProblem> problems = checkImageFrame(content, description, layout, installedModelName);
  if (!problems.empty()) return problems;
  problems = checkImageBytes(content, description, layout);
  if (!problems.empty()) return problems;
  return checkValues(decodeImage(description, layout, *tables.plans, content), description, layout, *tables.plans);
}

// Emits ConfigLoaded with the checked image, or DecodeError with the reason. The event's device
// only supplies the id and a name for messages; it is not changed, and a cancelled or failed
// dialog leaves the state at Idle.
void DeviceManagerBloc::onLoadDeviceFileConfig(const LoadDeviceFileConfig& event, const Tables& tables) {
  if (!event.device) return;
  std::optional<std::string> path;
  try {
    path = fileDialogs_.openFile(t().file_title_open);
  } catch (const std::exception& error) {
    logError(std::string("DeviceManagerBloc: open dialog failed: ") + error.what(), kTag);
    return;
  }
  if (!path || path->empty()) return;

  // The description is read again because the file has to be checked against the model's own
  // limits, not against the values now on the screen.
  const std::shared_ptr<OrvDeviceDsp> description = loadDescription(event.device->deviceId);
  if (!description) {
    emit(DeviceManagerStateDecodeError{fill(t().fail_file_refused, {*path, "no description of " + event.device->name}),
                                       {}});
    return;
  }
  const cfg_version layout = tables.layouts->getVersionFromName(description->cfgversion);
  const std::size_t size = layout.imageSize();
  // The layout's image size bounds the reading, so a huge file picked by mistake is reported as
  // too long instead of being loaded whole.
  BoundedFile file = readBoundedFile(*path, size);
  if (!file.ok()) {
    logError("DeviceManagerBloc: cannot read " + *path + ": " + file.reason, kTag);
    emit(DeviceManagerStateDecodeError{file.failure == BoundedFile::Failure::notAFile
                                           ? fill(t().fail_not_a_file, {*path})
                                           : fill(t().fail_file_unreadable, {*path, file.reason}),
                                       {}});
    return;
  }
  logInfo("DeviceManagerBloc: CONFIG load from: " + *path, kTag);
  // A reference, not a copy: blanking changes file.bytes itself, and the move at the end empties
  // it, so `file` must not be read after that.
  DeviceManagerBytes& content = file.bytes;

  std::vector<ConfigProblem> problems;
  // Bytes of a file that is too long are not examined. One that is too short goes on to
  // checkConfigFile, which reports its size.
  if (file.tooLong) {
    problems.push_back({ConfigProblemKind::wrongSize, {}, fill(t().more_than, {std::to_string(size)}),
                        std::to_string(size)});
  } else {
    // Blanked before the checks, so the image that is checked is exactly the one handed out,
    // without releases or passwords the file may carry. The content may still be shorter than the
    // layout here.
    blankUnitOnlyBytes(layout, content);
    try {
      problems = checkConfigFile(*description, content, tables);
    } catch (const std::exception& error) {
      // An exception during the checks becomes a problem like the others, so the file is refused
      // through the same path below.
      problems.push_back({ConfigProblemKind::wrongModel, {}, error.what(), event.device->name});
    }
  }
  if (!problems.empty()) {
    logError("DeviceManagerBloc: " + *path + " refused: " + problemsText(problems, problems.size()), kTag);
    // The state carries the problems both as text for the message and as a list, so a receiver
    // need not parse the message.
    emit(DeviceManagerStateDecodeError{fill(t().fail_file_refused, {*path, problemsText(problems)}), problems});
    return;
  }

  emit(DeviceManagerStateConfigLoaded{std::move(content), *path});
}
