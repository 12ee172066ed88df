/*
 * Drives the device manager's controller for callers without a screen: it finds a model in a
 * catalogue, gathers its description, memory layout and channel plans, and loads or saves
 * configuration files with them. The CatalogueModel from findUsbModel or findNfcModel goes into
 * the load and save functions together with a session, whose run() gives back the states of one
 * event. Those states are searched by type, and an outcome other than success becomes a
 * HeadlessError with text for the user.
 */
#include "screen/device_manager/headless_device_manager.h"

#include <functional>

#include "global_var.h"
#include "models/orv_device_list.h"
#include "platform/file_dialogs.h"
#include "platform/pdf_writer.h"
#include "screen/devices_browser/bloc_devices_browser.h"
#include "utils/bounded_file.h"

namespace {

// The file dialogs answer with the path given on the command line.
class PresetFileDialogs : public FileDialogs {
 public:
  // run() sets it before each event, so both file dialogs give the same answer during that event;
  // nullopt when the caller passed no path.
  std::optional<std::string> path;
  std::optional<std::string> saveFile(const std::string&, const std::string&) override { return path; }
  std::optional<std::string> openFile(const std::string&) override { return path; }
  std::optional<std::string> chooseDirectory(const std::string&) override { return std::nullopt; }
};

constexpr const char* kNfcCatalogue = "assets/configs/device_list_orv.json";

// Both catalogues are read through here, so a parse or read exception reaches callers as a
// HeadlessError and they need to handle only that type.
OrvDeviceCategoryList catalogueFrom(const std::string& file) {
  try {
    return OrvDeviceCategoryList::getFromJsonAsset(file);
  } catch (const std::exception& error) {
    throw HeadlessError(std::string("the device catalogue cannot be read (") + error.what() +
                        "): reinstall ORV USB's data files");
  }
}

class NoPdfWriter : public PdfWriter {
 public:
  bool writeSingleLinePage(const std::string&, const std::string&) override { return false; }
};

}  // namespace

// run() changes dialogs.path after the bloc was built, which works only while the bloc uses this
// very object and not another one.
struct DeviceManagerSession::Ports {
  PresetFileDialogs dialogs;
  NoPdfWriter pdfWriter;
};

// ports_ is declared before bloc_, so the dialogs exist when the bloc is given them and are
// destroyed after it. Swapping the two members would break both.
DeviceManagerSession::DeviceManagerSession()
    : ports_(std::make_unique<Ports>()), bloc_(std::make_unique<DeviceManagerBloc>(ports_->dialogs, ports_->pdfWriter)) {
  // The listener keeps `this`. The class declares a destructor and holds unique_ptrs, so a session
  // can be neither copied nor moved and the pointer stays right.
  bloc_->listen([this](const DeviceManagerState& state) { states_.push_back(state); });
}

// states_ is declared after bloc_ and so is destroyed before it. Closing in the destructor's body
// happens while the vector the listener appends to still exists.
DeviceManagerSession::~DeviceManagerSession() { bloc_->close(); }

// The result holds only the states emitted before add() returns, so an event must be worked off
// inside that call. It is a copy: pointers that findState took from an earlier result survive the
// next run.
std::vector<DeviceManagerState> DeviceManagerSession::run(DeviceManagerEvent event, std::optional<std::string> path) {
  ports_->dialogs.path = std::move(path);
  states_.clear();
  bloc_->add(std::move(event));
  return states_;
}

UnitModel CatalogueModel::unit() const { return UnitModel{entry->name, entry->deviceId, description, layout, plans}; }

OrvDeviceCategoryList loadCatalogue() { return catalogueFrom(FlavorDefaults.assetDevicesList); }

// The pointers lead into `catalogue`, so it must outlive the result; a temporary passed here would
// leave them dangling.
std::vector<const OrvDeviceCategory*> usbCategories(const OrvDeviceCategoryList& catalogue) {
  std::vector<const OrvDeviceCategory*> found;
  for (const OrvDeviceCategory& category : catalogue.categories) {
    if (DevicesBrowserBloc::isUsbCategory(category)) found.push_back(&category);
  }
  return found;
}

namespace {

// findNfcModel passes every category of its catalogue, so this test of the entry's type is the
// only filter there.
bool isNfcType(OrvDeviceType type) {
  return type == OrvDeviceType::DSPNFC || type == OrvDeviceType::DSPBRDG || type == OrvDeviceType::TRQNFC;
}

// The entry `id` among `categories`' entries that `fits`, its description,
// layout and plans; `kind` names those entries in the refusal.
CatalogueModel findModelIn(std::int64_t id, const std::vector<const OrvDeviceCategory*>& categories,
                           const std::function<bool(const OrvDevice&)>& fits, const std::string& kind) {
  CatalogueModel model;
  std::string known;
  for (const OrvDeviceCategory* category : categories) {
    for (const auto& entry : category->devices) {
      if (!fits(*entry)) continue;
      // The loop goes on after a match so that the refusal can list every fitting model, for
      // example "5 (A), 7 (B)".
      known += (known.empty() ? "" : ", ") + std::to_string(entry->deviceId) + " (" + entry->name + ")";
      // The first entry with the ID wins; a later duplicate does not replace it. The category is
      // copied and the entry shared, so the model stays valid after the caller's catalogue is
      // gone.
      if (entry->deviceId == id && !model.entry) {
        model.entry = entry;
        model.category = *category;
      }
    }
  }
  // Thrown before any model file is read, so a mistyped ID stays distinct from damaged data files,
  // which give a plain HeadlessError.
  if (!model.entry) {
    throw UnknownModelError("unknown model ID " + std::to_string(id) + ": the " + kind + " models are " +
                        (known.empty() ? "none" : known) + "; 'orvusb-cli list' shows them");
  }

  // The file is named by the decimal ID: 210 gives assets/configs/devs/210.json.
  const std::string path = "assets/configs/devs/" + std::to_string(id) + ".json";
  try {
    model.description = OrvDevice::getFromJsonAsset(path);
  } catch (const std::exception& error) {
    throw HeadlessError("the description of " + model.entry->name + " cannot be used (" + error.what() +
                   "): reinstall ORV USB's data files");
  }
  // The loader can fail in two ways, by an exception (handled above) or by a null result, and the
  // code below dereferences the description.
  if (!model.description) {
    throw HeadlessError("the description of " + model.entry->name + " (" +
                   OrvDevice::insertDevicesFolder(path, FlavorDefaults.devicesFolder) +
                   ") cannot be read: reinstall ORV USB's data files");
  }
  try {
    model.layout = CFG_versions::getFromJsonAsset().getVersionFromName(model.description->cfgversion);
  } catch (const std::exception& error) {
    throw HeadlessError(std::string("the memory layouts cannot be read (") + error.what() +
                   "): reinstall ORV USB's data files");
  }
  // The lookup's answer is taken only if it carries the name asked for and its end is not
  // negative. loadConfigurationFile later takes its size limit from this layout.
  if (model.layout.name != model.description->cfgversion || model.layout.end < 0) {
    throw HeadlessError("the layout " + model.description->cfgversion + " of " + model.entry->name +
                   " is not in the layout table: reinstall ORV USB's data files");
  }
  try {
    // Held by shared pointer to const, so copies of the CatalogueModel share one table that none
    // of them can change.
    model.plans = std::make_shared<const Channel_Plans>(Channel_Plans::getFromJsonAsset());
  } catch (const std::exception& error) {
    throw HeadlessError(std::string("the channel plans cannot be read (") + error.what() +
                   "): reinstall ORV USB's data files");
  }
  return model;
}


}  // namespace

// Two filters apply: the category must be a USB one, and the entry itself must be of type DSPUSB.
// The category pointers last only as long as the local catalogue, which is long enough for the
// search.
CatalogueModel findUsbModel(std::int64_t id) {
  const OrvDeviceCategoryList catalogue = loadCatalogue();
  return findModelIn(
      id, usbCategories(catalogue), [](const OrvDevice& entry) { return entry.type == OrvDeviceType::DSPUSB; }, "USB");
}

OrvDeviceCategoryList loadNfcCatalogue() { return catalogueFrom(kNfcCatalogue); }

CatalogueModel findNfcModel(std::int64_t id) {
  const OrvDeviceCategoryList catalogue = loadNfcCatalogue();
  std::vector<const OrvDeviceCategory*> categories;
  for (const OrvDeviceCategory& category : catalogue.categories) categories.push_back(&category);
  return findModelIn(id, categories, [](const OrvDevice& entry) { return isNfcType(entry.type); }, "NFC");
}

std::vector<std::uint8_t> readInputFile(const std::string& path, std::size_t limit) {
  BoundedFile file = readBoundedFile(path, limit);
  switch (file.failure) {
    case BoundedFile::Failure::none:
      break;
    case BoundedFile::Failure::cannotOpen:
      throw HeadlessError("cannot open " + path + ": " + file.reason + "; check the file name");
    case BoundedFile::Failure::notAFile:
      throw HeadlessError(path + " is not a file (a folder, a device or a pipe): give a configuration file");
    case BoundedFile::Failure::cannotRead:
      throw HeadlessError("cannot read " + path + ": " + file.reason + "; check the file");
  }
  if (file.tooLong) {
    throw HeadlessError(path + " has more than " + std::to_string(limit) +
                        " bytes, more than a configuration can have: give a configuration file");
  }
  // `bytes` is a member of a local, which a plain return would copy; the move avoids copying the
  // whole file.
  return std::move(file.bytes);
}

namespace {

// For a file of another model: which --model it takes, or which file to give.
std::string modelHint(const std::vector<ConfigProblem>& problems, const CatalogueModel& model) {
  // Only the first wrongModel problem with a setting counts, because each way past the `continue`
  // returns.
  for (const ConfigProblem& problem : problems) {
    if (problem.kind != ConfigProblemKind::wrongModel || problem.setting.empty()) continue;
    // The setting has to begin with a decimal number; std::stoll throws otherwise.
    const std::int64_t byte = std::stoll(problem.setting);
    const OrvDeviceCategoryList catalogue = loadCatalogue();
    for (const OrvDeviceCategory* category : usbCategories(catalogue)) {
      for (const auto& entry : category->devices) {
        // Only the low byte of the ID is compared. A byte of 210 fits ID 210 (0xD2) and would also
        // fit 466 (0x1D2); the first in catalogue order is named.
        if ((entry->deviceId & 0xFF) != byte) continue;
        return "\nIt is a configuration of " + entry->name + ": run again with --model " +
               std::to_string(entry->deviceId) + ".";
      }
    }
    // Reached when no USB model has that low byte: the hint then falls back to the model the user
    // asked for.
    const std::string id = std::to_string(model.entry->deviceId);
    return "\nGive a configuration file of " + model.entry->name + " ('orvusb-cli history --model " + id +
           "' lists those kept of its units).";
  }
  return {};
}

}  // namespace

// Works in two events: the first takes the file through the preset dialog path and yields a
// buffer, the second decodes that buffer for the model. The bytes from readInputFile are dropped,
// as it is called for its checks alone.
DeviceManagerStateLoaded loadConfigurationFile(DeviceManagerSession& session, const CatalogueModel& model,
                                               const std::string& path) {
  // A missing, unreadable or oversized file says so in the terminal's terms.
  readInputFile(path, model.layout.imageSize());
  std::vector<DeviceManagerState> states = session.run(LoadDeviceFileConfig{model.description}, path);
  const auto* loaded = findState<DeviceManagerStateConfigLoaded>(states);
  if (!loaded) {
    const auto* error = findState<DeviceManagerStateDecodeError>(states);
    if (!error) throw HeadlessError(path + " cannot be loaded: the log says why");
    throw HeadlessError(error->message + modelHint(error->problems, model));
  }
  // `loaded` points into `states`, so it must not be used after this line: the assignment replaces
  // the elements.
  states = session.run(LoadDeviceUSB{model.entry->deviceId, loaded->buffer});
  // A loaded state without a device is not a success and falls through to the errors below.
  if (const auto* decoded = findState<DeviceManagerStateLoaded>(states); decoded && decoded->device) return *decoded;
  if (const auto* error = findState<DeviceManagerStateDecodeError>(states)) {
    throw HeadlessError(path + " is not a configuration of " + model.entry->name + " (" + error->message +
                        "): give a configuration file saved for this model");
  }
  if (const auto* wrong = findState<DeviceManagerStateWrongDevice>(states)) {
    throw HeadlessError(path + " comes from firmware release " + std::to_string(wrong->fwRead) + ", which " +
                        model.entry->name + " does not accept");
  }
  throw HeadlessError(path + " could not be decoded for " + model.entry->name + ": the log says why");
}

void saveConfigurationFile(DeviceManagerSession& session, const CatalogueModel& model,
                           std::shared_ptr<OrvDeviceDsp> device, const std::string& out) {
  const std::vector<DeviceManagerState> states = session.run(MakeDeviceFileConfig{std::move(device)}, out);
  const auto* saved = findState<DeviceManagerStateConfigSaved>(states);
  if (saved && saved->ok) return;
  // A save that did not succeed is told in two ways: with `failure` text, which gets the advice on
  // name, folder and space, or without it, where the state's own message stands alone. No saved
  // state at all is reported last, as an encoding failure.
  if (saved && !saved->failure.empty()) {
    throw HeadlessError(out + " was not saved: " + saved->failure +
                        "; choose another file name or folder, or free some space, then run again");
  }
  if (saved) throw HeadlessError(saved->message);
  throw HeadlessError("the configuration of " + model.entry->name +
                      " could not be encoded; nothing was saved; the log says why");
}
