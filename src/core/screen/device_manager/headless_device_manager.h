#pragma once
// The device manager without a screen: a USB model named by its ID, and
// configuration files loaded and saved exactly as LOAD and SAVE do (the same
// checks, the same messages). The command-line companion and the headless
// report use it.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/orv_device.h"
#include "models/orv_device_list.h"
#include "operations/device_operations.h"
#include "screen/device_manager/bloc_device_manager.h"

// A device or data failure; the message says what to do.
class HeadlessError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A model ID the catalogue lacks: the caller's mistake, not the data's.
class UnknownModelError : public HeadlessError {
 public:
  using HeadlessError::HeadlessError;
};

// One DeviceManagerBloc whose file dialogs answer with a given path; run()
// hands it one event and gives back the states that event produced.
class DeviceManagerSession {
 public:
  DeviceManagerSession();
  ~DeviceManagerSession();
  std::vector<DeviceManagerState> run(DeviceManagerEvent event, std::optional<std::string> path = std::nullopt);

 private:
  struct Ports;
  std::unique_ptr<Ports> ports_;
  std::unique_ptr<DeviceManagerBloc> bloc_;
  std::vector<DeviceManagerState> states_;
};

template <class State>
const State* findState(const std::vector<DeviceManagerState>& states) {
  for (const DeviceManagerState& state : states) {
    if (const State* found = std::get_if<State>(&state)) return found;
  }
  return nullptr;
}

// A model of the catalogue with everything its files need.
struct CatalogueModel {
  std::shared_ptr<const OrvDevice> entry;     // the catalogue's entry
  OrvDeviceCategory category;                 // its category
  std::shared_ptr<OrvDeviceDsp> description;  // the description's model
  cfg_version layout;                         // its memory layout
  std::shared_ptr<const Channel_Plans> plans;

  UnitModel unit() const;
};

// All throw HeadlessError.
OrvDeviceCategoryList loadCatalogue();
std::vector<const OrvDeviceCategory*> usbCategories(const OrvDeviceCategoryList& catalogue);
CatalogueModel findUsbModel(std::int64_t id);
// The NFC models (direct, passive tag or behind a BRDG-02) come from the NFC
// catalogue, whatever the flavour's own.
CatalogueModel findNfcModel(std::int64_t id);
OrvDeviceCategoryList loadNfcCatalogue();
// A file the user named: a regular file of at most `limit` bytes.
std::vector<std::uint8_t> readInputFile(const std::string& path, std::size_t limit);
// The file as LOAD takes it: checked against the model, releases zeroed,
// decoded in the plan the file names.
DeviceManagerStateLoaded loadConfigurationFile(DeviceManagerSession& session, const CatalogueModel& model,
                                               const std::string& path);
// SAVE of a model: checked, releases zeroed, encoded in the model's plan,
// written atomically.
void saveConfigurationFile(DeviceManagerSession& session, const CatalogueModel& model,
                           std::shared_ptr<OrvDeviceDsp> device, const std::string& out);
