#pragma once
// The controller behind the device manager screen. It loads a model's
// description with the channel plans and layouts, decodes the images the
// screen hands it (NFC frames, USB reads, configuration files), checks the
// firmware release against the description's new-library limits, saves and
// loads configuration files and writes the PDF report. It owns no link: the
// screen talks to USB and NFC and passes the images on as events.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "models/configuration_check.h"
#include "models/orv_device.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/closable_bloc.h"

class FileDialogs;
class PdfWriter;

using DeviceManagerBytes = std::vector<std::uint8_t>;

// What the controller takes from the screen's route arguments.
struct DeviceManagerArgs {
  std::string title;
  // "device": the catalogue entry the screen was opened for.
  std::shared_ptr<const OrvDevice> device;
  bool operator==(const DeviceManagerArgs&) const = default;
};

// ---- events ---------------------------------------------------------------

// An NFC-style frame (16-byte header, then the image); empty: the defaults.
struct LoadDevice {
  std::int64_t deviceId = 0;
  DeviceManagerBytes buffer;
  DeviceManagerArgs args;
  bool operator==(const LoadDevice&) const = default;
};

// A memory image from byte 0: read from the unit (over USB or NFC), written
// and verified, or taken from a configuration file.
struct LoadDeviceUSB {
  std::int64_t deviceId = 0;
  DeviceManagerBytes buffer;
  bool operator==(const LoadDeviceUSB&) const = default;
};

struct MakeDevicePdfConfig {
  std::shared_ptr<OrvDeviceDsp> device;
  std::optional<std::string> folder;  // nothing: the user cancelled the choice
  bool operator==(const MakeDevicePdfConfig&) const = default;
};

struct MakeDeviceFileConfig {
  std::shared_ptr<OrvDeviceDsp> device;
  bool operator==(const MakeDeviceFileConfig&) const = default;
};

struct LoadDeviceFileConfig {
  std::shared_ptr<OrvDeviceDsp> device;
  bool operator==(const LoadDeviceFileConfig&) const = default;
};

using DeviceManagerEvent =
    std::variant<LoadDevice, LoadDeviceUSB, MakeDevicePdfConfig, MakeDeviceFileConfig, LoadDeviceFileConfig>;

std::string describe(const DeviceManagerEvent& event);

// ---- states ---------------------------------------------------------------
// States of one kind compare equal, except WrongDevice (by the two releases)
// and ConfigSaved (by its outcome). Every event starts with Idle, so an equal
// state after a new event is still delivered.

struct DeviceManagerStateIdle {
  bool operator==(const DeviceManagerStateIdle&) const { return true; }
};

struct DeviceManagerStateLoading {
  bool operator==(const DeviceManagerStateLoading&) const { return true; }
};

struct DeviceManagerStateLoaded {
  std::shared_ptr<OrvDeviceDsp> device;
  std::shared_ptr<const Channel_Plans> channelPlans;
  std::shared_ptr<const CFG_versions> cfgVersions;
  bool operator==(const DeviceManagerStateLoaded&) const { return true; }
};

// No model could be made.
struct DeviceManagerStateError {
  int code = -1;
  bool operator==(const DeviceManagerStateError&) const { return true; }
};

struct DeviceManagerStateWrongDevice {
  std::int64_t fwMin = 0;
  std::int64_t fwRead = 0;
  std::string message;
  bool operator==(const DeviceManagerStateWrongDevice& other) const {
    return fwMin == other.fwMin && fwRead == other.fwRead;
  }
};

struct DeviceManagerStatePdfCreated {
  bool operator==(const DeviceManagerStatePdfCreated&) const { return true; }
};

// A configuration file was read and checked; `buffer` is its image, which
// goes back in a LoadDeviceUSB.
struct DeviceManagerStateConfigLoaded {
  DeviceManagerBytes buffer;
  std::string path;
  bool operator==(const DeviceManagerStateConfigLoaded&) const { return true; }
};

// The configuration file was written completely (ok) or not at all;
// `message` says where, or why not and what to do, in the current language.
struct DeviceManagerStateConfigSaved {
  bool ok = false;
  std::string path;
  std::string message;
  std::string failure;  // the system's reason when the file could not be written
  bool operator==(const DeviceManagerStateConfigSaved& other) const { return ok == other.ok; }
};

// An image (or configuration file) could not be decoded or was refused. The
// model shown before stays as it was: nothing half-decoded is ever handed
// out. `message` says why and what to do, in the current language.
struct DeviceManagerStateDecodeError {
  std::string message;
  std::vector<ConfigProblem> problems;  // a refused file: what is wrong with it
  bool operator==(const DeviceManagerStateDecodeError&) const { return true; }
};

using DeviceManagerState =
    std::variant<DeviceManagerStateIdle, DeviceManagerStateLoading, DeviceManagerStateLoaded,
                 DeviceManagerStateError, DeviceManagerStateWrongDevice, DeviceManagerStatePdfCreated,
                 DeviceManagerStateConfigLoaded, DeviceManagerStateConfigSaved, DeviceManagerStateDecodeError>;

std::string describe(const DeviceManagerState& state);

// ---- controller -----------------------------------------------------------

class DeviceManagerBloc : public ClosableBloc<DeviceManagerEvent, DeviceManagerState> {
 public:
  // Today's local date, for the default file name; tests pin it.
  using Today = std::function<std::tm()>;

  // The ports must outlive the controller.
  DeviceManagerBloc(FileDialogs& fileDialogs, PdfWriter& pdfWriter, Today today = {});

  // "<name without '/'>_YYYYMMDD.txt".
  static std::string defaultConfigFileName(const std::string& deviceName, const std::tm& date);
  // "<folder>/<name without '/'>.pdf".
  static std::string pdfFilePath(const std::string& folder, const std::string& deviceName);

  // The description at "assets/configs/devs/<id>.json"; nothing when it
  // cannot be read or is malformed.
  static std::shared_ptr<OrvDeviceDsp> loadDescription(std::int64_t id);



 protected:
  void onEvent(const DeviceManagerEvent& event) override;

 private:
  struct Tables {
    std::shared_ptr<const Channel_Plans> plans;
    std::shared_ptr<const CFG_versions> layouts;
  };

  void onLoadDevice(const LoadDevice& event, const Tables& tables);
  void onLoadDeviceUSB(const LoadDeviceUSB& event, const Tables& tables);
  void onMakeDevicePdfConfig(const MakeDevicePdfConfig& event);
  void onMakeDeviceFileConfig(const MakeDeviceFileConfig& event, const Tables& tables);
  void onLoadDeviceFileConfig(const LoadDeviceFileConfig& event, const Tables& tables);

  // Decodes `image` into `model` in the image's plan; false (DecodeError
  // state emitted) when the image does not fit the layout.
  bool decodeInto(OrvDeviceDsp& model, std::span<const std::uint8_t> image, const Tables& tables);
  // A configuration file's problems: size, model, values. Empty: it may be loaded.
  std::vector<ConfigProblem> checkConfigFile(const OrvDeviceDsp& description, std::span<const std::uint8_t> content,
                                             const Tables& tables);

  FileDialogs& fileDialogs_;
  PdfWriter& pdfWriter_;
  Today today_;
  Tables tables_;
};
