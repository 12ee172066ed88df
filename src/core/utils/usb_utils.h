#pragma once
// The USB link to the DSP amplifiers: start-up, the register of the USB
// catalogue entries with their attach flags, attach checks, and the read and
// write commands exchanged as 64-byte bulk packets.
//
// The module state is process-wide. Every function may be called from any
// thread: an exchange (orvUsbDoSomething) holds a thread for up to seconds and
// runs off the user-interface thread, which may re-enumerate meanwhile.
// Exchanges run one at a time.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/hotplug_service.h"
#include "utils/link_error.h"

inline constexpr int kOrvUsbVendorId = 0x04D8;
inline constexpr std::size_t kOrvUsbPacketSize = 64;
inline constexpr std::size_t kOrvUsbImageSize = 577;
inline constexpr unsigned kOrvUsbTimeoutMs = 1000;

// A model's USB IDs as lsusb shows them: "04d8:00d2".
std::string usbIdText(std::int64_t productId);

using OrvUsbPacket = std::array<std::uint8_t, kOrvUsbPacketSize>;

// One command: its name selects the exchange, its buffer goes out first.
struct OrvUsbCmd {
  std::string name;
  OrvUsbPacket buffer{};
  int size = 0;  // image size carried by the command
};

// Command packets and the two commands, created on first use.
const OrvUsbPacket& cmdUsbGetCfgBuffer();
const OrvUsbPacket& cmdUsbSetCfgBuffer();
const OrvUsbCmd& usbCmdReadCfg();   // "USB_CMD_READCFG"
const OrvUsbCmd& usbCmdWriteCfg();  // "USB_CMD_WRITECFG"

// One element of the device enumeration; all numbers 0 when the device
// descriptor could not be read.
struct UsbDeviceInfo {
  std::string address;  // bus address, as text
  int vendorId = 0;
  int productId = 0;
  int numConfigurations = 0;
  std::string port;  // where it is plugged: bus and port path, "1-2.3"
  bool operator==(const UsbDeviceInfo&) const = default;
};

// One registered USB catalogue entry.
struct OrvDeviceUsb {
  std::string name;
  int vendorId = kOrvUsbVendorId;
  int productId = 0;
  bool attached = false;
  bool operator==(const OrvDeviceUsb&) const = default;
};

// Initialises libusb (once per process) and takes the first device list.
// Failures are logged; start-up goes on.
void OrvUsbInitialize();

// Enumerates the attached devices again into usbDeviceList().
void orvUsbEnumerate();

// The latest enumeration (a copy); none before the first one.
std::optional<std::vector<UsbDeviceInfo>> usbDeviceList();

// The register of USB catalogue entries (copies and edits).
std::vector<OrvDeviceUsb> orvDeviceUsbList();
void orvDeviceUsbListClear();
// Appends an entry; returns its position.
std::size_t orvDeviceUsbListAdd(const OrvDeviceUsb& entry);
// Sets the flag of the entry at `index`; false when there is no such entry.
bool orvDeviceUsbListSetAttached(std::size_t index, bool attached);

// The ports of the latest enumeration's devices of the family with that
// product ID, in port order (1-2 before 1-10, 1-2 before 1-2.1).
std::vector<std::string> orvUsbPortsOf(int productId);
// Ports as people read them: "1-1, 1-2".
std::string portsText(const std::vector<std::string>& ports);

// Which unit an exchange talks to, and what its byte dumps hide: given by
// the caller of each exchange, so two exchanges never share a choice.
struct UsbUnitChoice {
  // "1-2.3": only the device plugged there; none: the first of its product ID.
  std::optional<std::string> port;
  // The image offsets a write's dumps hide (the layout's password bytes);
  // none: every image byte is hidden.
  std::optional<std::vector<std::size_t>> secretOffsets;
  // How long a transfer may take before the unit counts as silent. The
  // product's is one second; tests that make a unit silent shorten it.
  std::chrono::milliseconds timeout{kOrvUsbTimeoutMs};
};

// True when the latest enumeration holds a device of the family with that product ID.
bool orvUsbCheckIfAttachedFromPidVid(int productId);
bool orvUsbCheckIfAttached(const OrvDeviceUsb& entry);

// Runs one command with the registered device whose product ID is `deviceId`.
// The link is strict about size and time only: every packet must be a whole
// 64-byte packet within the timeout, or the exchange ends at that transfer.
// An acknowledgement's content is the unit's own: logged, never judged.
// Read: the 640 bytes received, the image first. Write: {1} once every data
// packet and the final acknowledgement were acknowledged. Empty for an
// unknown command. `data` is the image to write (the read ignores it).
// Throws LinkError with its kind on every failure.
// Synchronous: every transfer may take up to the 1000 ms timeout. `progress`
// hears, on the calling thread, each transfer done and the exchange's total.
// Exchanges with different units run side by side; with one unit, one at a time.
using UsbProgress = std::function<void(std::size_t done, std::size_t total)>;
std::vector<std::uint8_t> orvUsbDoSomething(int deviceId, const OrvUsbCmd& command,
                                            const std::vector<std::uint8_t>& data, const UsbProgress& progress = {},
                                            const UsbUnitChoice& choice = {});
// The form for a catalogue entry is in models/orv_device.h.

// The reaction to a hot-plug notification: enumerate again and refresh the
// flag of every registered entry. The caller rebuilds its screen afterwards.
void orvUsbHotplugReaction(const HotplugNotification& notification);
