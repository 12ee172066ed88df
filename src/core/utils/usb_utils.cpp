/*
 * Finds the family's units on USB and exchanges configuration images with them in fixed-size
 * packets. One process-wide state holds the last device list, the registered units and a mutex per
 * unit. Enumeration fills the device list, the check functions compare registered units with it,
 * and the hot-plug reaction refreshes both. orvUsbDoSomething() needs a unit that is registered,
 * marked attached and in the list; it then opens it, finds its endpoints, claims the interface and
 * runs the read or the write exchange. Failures inside a transfer travel as TransferError and
 * reach the caller as LinkError.
 */
#include "utils/usb_utils.h"

#include <libusb.h>

#include <algorithm>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "utils/debug_console.h"
#include "utils/hex_text.h"
#include "utils/masked_bytes.h"

namespace {

constexpr const char* kTag = "usb_utils";
// This name and the next also choose the exchange: orvUsbDoSomething() compares the command's name
// with them, so command and comparison must share the constant.
constexpr const char* kReadName = "USB_CMD_READCFG";
constexpr const char* kWriteName = "USB_CMD_WRITECFG";
constexpr const char* kRulesHint =
    "install packaging/linux/70-orvusb.rules (sudo cp packaging/linux/70-orvusb.rules "
    "/etc/udev/rules.d/ && sudo udevadm control --reload && sudo udevadm trigger), then "
    "unplug and plug the device again";

// Process-wide state of the link.
struct LinkState {
  std::mutex mutex;  // guards everything below
  bool libusbTried = false;
  bool libusbReady = false;
  std::optional<std::vector<UsbDeviceInfo>> devices;
  std::vector<OrvDeviceUsb> registered;
  // One exchange at a time with each unit (by product ID and port); the
  // map's nodes never move, so a held mutex stays valid.
  std::map<std::string, std::mutex> exchangeMutexes;
};

LinkState& link() {
  static LinkState state;
  return state;
}

// Caller holds the state mutex.
bool ensureLibusbLocked(LinkState& state) {
  // libusb is started once on its default context, the one the listing calls here use. A failure
  // is remembered too: later calls return false without a new attempt or a second log line.
  if (!state.libusbTried) {
    state.libusbTried = true;
    const int result = libusb_init(nullptr);
    state.libusbReady = result == LIBUSB_SUCCESS;
    if (!state.libusbReady) logError(std::string("libusb_init: ") + libusb_error_name(result), kTag);
  }
  return state.libusbReady;
}

// "1-2.3": the bus, then each hub port down to the device.
std::string portPathOf(libusb_device* device) {
  std::uint8_t ports[8];
  const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
  std::string path = std::to_string(libusb_get_bus_number(device));
  // A negative depth (an error) or 0 (no port numbers) skips the loop and leaves the bus number
  // alone.
  for (int i = 0; i < depth; ++i) path += (i == 0 ? "-" : ".") + std::to_string(ports[i]);
  return path;
}

// "1-2.10" → 1, 2, 10.
std::vector<unsigned> portNumbers(const std::string& port) {
  std::vector<unsigned> numbers;
  bool inNumber = false;
  for (const char c : port) {
    const bool digit = c >= '0' && c <= '9';
    if (digit && !inNumber) numbers.push_back(0);
    // Opens a number at the first digit of a run and extends it with the following ones: "10" goes
    // 0, 1, 10. The cap keeps a long run of digits from overflowing, since 1000000 * 10 + 9 still
    // fits in 32 bits.
    if (digit) numbers.back() = std::min(numbers.back() * 10 + static_cast<unsigned>(c - '0'), 1000000u);
    inNumber = digit;
  }
  return numbers;
}

// Start-up step 3: the attached devices with their descriptor numbers.
std::vector<UsbDeviceInfo> enumerateLocked(LinkState& state) {
  std::vector<UsbDeviceInfo> found;
  // Without libusb the result is an empty list, the same as when nothing is plugged in; the reason
  // is only in the log.
  if (!ensureLibusbLocked(state)) return found;
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(nullptr, &list);
  if (count < 0) {
    logError(std::string("libusb_get_device_list: ") + libusb_error_name(static_cast<int>(count)), kTag);
    return found;
  }
  for (ssize_t i = 0; i < count; ++i) {
    UsbDeviceInfo info;
    info.address = std::to_string(libusb_get_device_address(list[i]));
    libusb_device_descriptor descriptor{};
    // A device whose descriptor cannot be read still enters the list, with its address and port.
    if (libusb_get_device_descriptor(list[i], &descriptor) == LIBUSB_SUCCESS) {
      info.vendorId = descriptor.idVendor;
      info.productId = descriptor.idProduct;
      info.numConfigurations = descriptor.bNumConfigurations;
    }
    info.port = portPathOf(list[i]);
    found.push_back(std::move(info));
  }
  // The 1 also gives up the references on the devices, so nothing from the list may be used after
  // this; the copied texts and numbers can.
  libusb_free_device_list(list, 1);
  return found;
}

std::string describe(const std::vector<UsbDeviceInfo>& devices) {
  std::string text;
  for (const UsbDeviceInfo& device : devices) {
    if (!text.empty()) text += ", ";
    text += "[address=" + device.address + " vid=" + std::to_string(device.vendorId) +
            " pid=" + std::to_string(device.productId) +
            " configurations=" + std::to_string(device.numConfigurations) + "]";
  }
  return text;
}

bool listHolds(const std::optional<std::vector<UsbDeviceInfo>>& devices, int productId) {
  // Before the first enumeration there is no list, which counts as not attached.
  if (!devices) return false;
  return std::any_of(devices->begin(), devices->end(), [productId](const UsbDeviceInfo& device) {
    return device.vendorId == kOrvUsbVendorId && device.productId == productId;
  });
}

// A failed transfer: libusb's name of the error and the kind it means.
struct TransferError : std::runtime_error {
  TransferError(const std::string& what, LinkFailure failure) : std::runtime_error(what), kind(failure) {}
  LinkFailure kind;
};

// A timeout, a stall, a vanished device and an I/O error mean the same to the user: the unit no
// longer answers. An overflow, where the unit sent more than was asked for, shares the kind for
// packets of the wrong length.
LinkFailure failureOf(int libusbResult) {
  switch (libusbResult) {
    case LIBUSB_ERROR_TIMEOUT:
    case LIBUSB_ERROR_PIPE:
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_IO:
      return LinkFailure::stoppedAnswering;
    case LIBUSB_ERROR_OVERFLOW:
      return LinkFailure::shortPacket;
    default:
      return LinkFailure::other;
  }
}

using Bytes = std::vector<std::uint8_t>;

// An open, claimed device for the length of one exchange. Release and close
// happen on every way out, also when the exchange throws.
class OpenDevice {
 public:
  // Takes over the handle: it is closed by the destructor, so nobody else may close it.
  OpenDevice(libusb_device_handle* handle) : handle_(handle) {}
  ~OpenDevice() {
    // The interface has to be released while the handle is still open, hence before libusb_close.
    // An object destroyed before claim() was called skips this.
    if (claimTried_) {
      const int result = libusb_release_interface(handle_, interfaceNumber_);
      if (result != LIBUSB_SUCCESS)
        logError("[RELEASE] interface " + std::to_string(interfaceNumber_) + ": " + libusb_error_name(result),
                 kTag);
    }
    libusb_close(handle_);
  }
  OpenDevice(const OpenDevice&) = delete;
  OpenDevice& operator=(const OpenDevice&) = delete;

  libusb_device_handle* handle() const { return handle_; }

  void claim(int interfaceNumber) {
    interfaceNumber_ = interfaceNumber;
    claimTried_ = true;
    const int result = libusb_claim_interface(handle_, interfaceNumber);
    const std::string text = "[CLAIM] interface " + std::to_string(interfaceNumber) + ": " + libusb_error_name(result);
    if (result == LIBUSB_SUCCESS) {
      logInfo(text, kTag);
    } else {
      logError(text, kTag);
    }
  }

 private:
  libusb_device_handle* handle_;
  int interfaceNumber_ = 0;
  bool claimTried_ = false;
};

struct Endpoints {
  int interfaceNumber = 0;
  unsigned char out = 0;
  unsigned char in = 0;
  unsigned timeoutMs = kOrvUsbTimeoutMs;  // each transfer's bound
};

// Finds the device of the family with that product ID and opens it; the
// reason of a failure goes into the error (lack of permission says how to fix it).
libusb_device_handle* openDevice(int productId, const std::optional<std::string>& port) {
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(nullptr, &list);
  if (count < 0)
    throw LinkError(LinkFailure::other, "cannot list USB devices to open " + usbIdText(productId) + ": " +
                                          libusb_error_name(static_cast<int>(count)));
  libusb_device_handle* handle = nullptr;
  // This start value survives when no device matches, so an empty search ends as notAttached
  // below.
  int result = LIBUSB_ERROR_NOT_FOUND;
  for (ssize_t i = 0; i < count; ++i) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(list[i], &descriptor) != LIBUSB_SUCCESS) continue;
    if (descriptor.idVendor != kOrvUsbVendorId || descriptor.idProduct != productId) continue;
    // With a port given, only the unit plugged in there will do; without one, the first unit with
    // the product ID is taken.
    if (port && portPathOf(list[i]) != *port) continue;
    result = libusb_open(list[i], &handle);
    // The first match decides, even if it could not be opened: its error code is what selects the
    // LinkError below.
    break;
  }
  // An open handle holds its own reference to the device, so the list can go before the handle is
  // used.
  libusb_free_device_list(list, 1);
  if (result == LIBUSB_SUCCESS && handle) return handle;
  if (result == LIBUSB_ERROR_ACCESS) {
    throw LinkError(LinkFailure::noPermission,
                   "no permission to open USB device " + usbIdText(productId) + ": " + kRulesHint);
  }
  if (result == LIBUSB_ERROR_NOT_FOUND || result == LIBUSB_ERROR_NO_DEVICE) {
    throw LinkError(LinkFailure::notAttached, "USB device " + usbIdText(productId) + " is not connected" +
                                                (port ? " at port " + *port : std::string()) +
                                                ": plug it in and try again");
  }
  throw LinkError(LinkFailure::other, "cannot open USB device " + usbIdText(productId) + ": " + libusb_error_name(result));
}

// The first interface of configuration 0 and its first OUT and IN endpoints.
Endpoints findEndpoints(libusb_device_handle* handle, int productId) {
  libusb_config_descriptor* raw = nullptr;
  const int result = libusb_get_config_descriptor(libusb_get_device(handle), 0, &raw);
  if (result != LIBUSB_SUCCESS || !raw)
    throw LinkError(LinkFailure::other, "cannot read the configuration of USB device " + usbIdText(productId) + ": " +
                   libusb_error_name(result));
  // Frees the descriptor on the throws below as well as on return; the interface and endpoint data
  // read here live inside it.
  std::unique_ptr<libusb_config_descriptor, void (*)(libusb_config_descriptor*)> config(
      raw, libusb_free_config_descriptor);
  if (config->bNumInterfaces == 0 || config->interface[0].num_altsetting == 0)
    throw LinkError(LinkFailure::other, "USB device " + usbIdText(productId) + " has no interface");
  const libusb_interface_descriptor& interface = config->interface[0].altsetting[0];
  Endpoints endpoints;
  endpoints.interfaceNumber = interface.bInterfaceNumber;
  bool haveOut = false;
  bool haveIn = false;
  for (int i = 0; i < interface.bNumEndpoints; ++i) {
    const unsigned char address = interface.endpoint[i].bEndpointAddress;
    const unsigned char transferAddress =
        static_cast<unsigned char>((address & 0x07) | (address & LIBUSB_ENDPOINT_IN));
    // The top bit of the address gives the direction. With endpoints 0x81, 0x01 and 0x82, IN
    // becomes 0x81, OUT becomes 0x01 and 0x82 is passed over.
    if ((address & LIBUSB_ENDPOINT_IN) == 0 && !haveOut) {
      endpoints.out = transferAddress;
      haveOut = true;
    } else if ((address & LIBUSB_ENDPOINT_IN) != 0 && !haveIn) {
      endpoints.in = transferAddress;
      haveIn = true;
    }
  }
  if (!haveOut || !haveIn)
    throw LinkError(LinkFailure::other, "USB device " + usbIdText(productId) + " lacks a bulk OUT or IN endpoint");
  return endpoints;
}

// OUT: one whole packet, or the transfer fails.
void bulkOut(libusb_device_handle* handle, unsigned char endpoint, const std::uint8_t* data, std::size_t size,
             unsigned timeoutMs) {
  int sent = 0;
  // libusb uses one function for both directions and so wants a non-const buffer; for an OUT
  // endpoint it only reads from it.
  const int result = libusb_bulk_transfer(handle, endpoint, const_cast<unsigned char*>(data),
                                          static_cast<int>(size), &sent, timeoutMs);
  if (result != LIBUSB_SUCCESS) throw TransferError(libusb_error_name(result), failureOf(result));
  // Success with fewer bytes sent is an error here, because the protocol counts in whole packets.
  if (static_cast<std::size_t>(sent) != size) {
    throw TransferError("sent " + std::to_string(sent) + " of " + std::to_string(size) + " bytes",
                        LinkFailure::shortPacket);
  }
}

// IN: exactly one packet; a failure (a timeout included) or a short packet throws.
Bytes bulkIn(libusb_device_handle* handle, unsigned char endpoint, unsigned timeoutMs) {
  Bytes bytes(kOrvUsbPacketSize);
  int received = 0;
  const int result = libusb_bulk_transfer(handle, endpoint, bytes.data(), static_cast<int>(bytes.size()),
                                          &received, timeoutMs);
  if (result != LIBUSB_SUCCESS) throw TransferError(libusb_error_name(result), failureOf(result));
  // Callers rely on full packets: the read appends them one after the other, so a short one would
  // shift what follows.
  if (static_cast<std::size_t>(received) != kOrvUsbPacketSize) {
    throw TransferError("short packet: " + std::to_string(received) + " of " + std::to_string(kOrvUsbPacketSize) +
                            " bytes",
                        LinkFailure::shortPacket);
  }
  return bytes;
}

std::size_t packetCount(const OrvUsbCmd& command) {
  // Division rounded up: with packets of 64 bytes, a size of 100 gives 163 / 64 = 2, 128 also
  // gives 2 and 0 gives 0.
  return (static_cast<std::size_t>(command.size) + kOrvUsbPacketSize - 1) / kOrvUsbPacketSize;
}

// The transfers of one exchange, counted for the caller's progress display.
class TransferCount {
 public:
  TransferCount(const UsbProgress& report, std::size_t total) : report_(report), total_(total) {}
  void done() {
    ++done_;
    // An empty callback means the caller wants no progress. The reference is held, not a copy, so
    // the callback must outlive this object.
    if (report_) report_(done_, total_);
  }

 private:
  const UsbProgress& report_;
  std::size_t total_;
  std::size_t done_ = 0;
};

// Sends the command, then takes each packet and sends it straight back as its acknowledgement, and
// ends with one packet from the unit. Any failed transfer ends the whole read: the bytes so far
// are dropped and only their number goes into the error.
Bytes readExchange(const OpenDevice& device, const Endpoints& endpoints, const OrvUsbCmd& command,
                   const UsbProgress& progress) {
  libusb_device_handle* handle = device.handle();
  const std::size_t packets = packetCount(command);
  // Three packets make 2 + 2 * 3 = 8 transfers. The total has to match the done() calls below, or
  // the progress would not end at its total.
  TransferCount count(progress, 2 + 2 * packets);  // the command, each packet and its echo, the final ack
  Bytes result;
  result.reserve(packets * kOrvUsbPacketSize);
  // Names the transfer under way for the catch block, so it must be updated before each new phase
  // begins.
  std::string step = "[CMD]";
  try {
    bulkOut(handle, endpoints.out, command.buffer.data(), command.buffer.size(), endpoints.timeoutMs);
    count.done();
    for (std::size_t round = 0; round < packets; ++round) {
      step = "[ERRORE txrx #" + std::to_string(round) + "]:";
      Bytes packet = bulkIn(handle, endpoints.in, endpoints.timeoutMs);
      count.done();
      // Stored before the echo goes out, so a failed echo still counts this packet in the error
      // text.
      result.insert(result.end(), packet.begin(), packet.end());
      // The acknowledgement: the same bytes back.
      bulkOut(handle, endpoints.out, packet.data(), packet.size(), endpoints.timeoutMs);
      count.done();
    }
    step = "[FINAL ACK]";
    // What counts is that a whole packet arrives; its bytes are logged.
    const Bytes ack = bulkIn(handle, endpoints.in, endpoints.timeoutMs);
    count.done();
    logInfo("[FINAL ACK] " + bytesToText(ack), kTag);
  } catch (const TransferError& error) {
    logError(step + " " + error.what(), kTag);
    throw LinkError(error.kind, "the read stopped at " + step + " " + error.what() + " after " +
                                   std::to_string(result.size()) + " bytes");
  }
  return result;
}

using SecretOffsets = std::optional<std::set<std::size_t>>;  // none: all image bytes are secret

// Byte dump of part of the image with the secret offsets hidden.
std::string imageText(const Bytes& image, std::size_t first, std::size_t count, const SecretOffsets& secret) {
  // The predicate gets positions within the part, while the secret offsets count from the start of
  // the image. In a part that starts at 64, position 3 is tested as offset 67. With no offsets
  // known, every byte is masked.
  return maskedBytesText(std::span(image).subspan(first, count),
                         [&](std::size_t i) { return !secret || secret->count(first + i) > 0; });
}

// Sends the command and waits for its answer, then sends the image packet by packet, waiting for
// an answer after each, and ends with one more packet from the unit. The number of packets comes
// from command.size, not from the image's length.
Bytes writeExchange(const OpenDevice& device, const Endpoints& endpoints, const OrvUsbCmd& command,
                    const Bytes& image, const UsbProgress& progress, const SecretOffsets& secret) {
  libusb_device_handle* handle = device.handle();
  const std::size_t size = static_cast<std::size_t>(command.size);
  const std::size_t packets = packetCount(command);
  const std::size_t padded = packets * kOrvUsbPacketSize;
  // Tested before the first transfer, so an image that is too long leaves the unit untouched.
  if (image.size() > padded) {
    const std::string message = "image of " + std::to_string(image.size()) + " bytes does not fit in " +
                                std::to_string(padded) + " bytes: nothing sent";
    logError(message, kTag);
    throw LinkError(LinkFailure::other, message);
  }
  // A shorter image is filled up with zeros, so each round below has a full packet to send and
  // stays inside the buffer.
  Bytes buffer(padded, 0);
  std::copy(image.begin(), image.end(), buffer.begin());
  logWarning("Padding bytes: " + std::to_string(padded - size) + ", padded buffer: \n" +
                 imageText(buffer, 0, buffer.size(), secret),
             kTag);

  // Three packets make 3 + 2 * 3 = 9 transfers, one more than a read, because the command has an
  // answer of its own.
  TransferCount count(progress, 3 + 2 * packets);  // the command and its ack, each packet and its ack, the final ack
  std::string step = "[ACK]";
  bool dataSent = false;
  try {
    bulkOut(handle, endpoints.out, command.buffer.data(), command.buffer.size(), endpoints.timeoutMs);
    count.done();
    const Bytes commandAck = bulkIn(handle, endpoints.in, endpoints.timeoutMs);
    count.done();
    logInfo("[ACK] received: " + bytesToText(commandAck), kTag);
    for (std::size_t round = 0; round < packets; ++round) {
      const std::size_t first = round * kOrvUsbPacketSize;
      step = "[ERRORE txrx #" + std::to_string(round) + "]:";
      logInfo("[TX#" + std::to_string(round) + "] " + imageText(buffer, first, kOrvUsbPacketSize, secret), kTag);
      // Set before the transfer, not after it: a transfer that fails may still have delivered
      // bytes. A failure in the command or its answer comes earlier and keeps its own kind.
      dataSent = true;
      bulkOut(handle, endpoints.out, buffer.data() + first, kOrvUsbPacketSize, endpoints.timeoutMs);
      count.done();
      const Bytes ack = bulkIn(handle, endpoints.in, endpoints.timeoutMs);
      count.done();
      logInfo("[RX#" + std::to_string(round) + "] " + bytesToText(ack), kTag);
    }
    step = "[FINAL ACK]";
    const Bytes ack = bulkIn(handle, endpoints.in, endpoints.timeoutMs);
    count.done();
    logInfo("[FINAL ACK] " + bytesToText(ack), kTag);
    // One byte of 1 marks a completed write; a failed one throws instead.
    return {1};
  } catch (const TransferError& error) {
    logError(step + " " + error.what(), kTag);
    // Once data went out the unit may hold part of it: the write is unconfirmed.
    throw LinkError(dataSent ? LinkFailure::notConfirmed : error.kind,
                   "the write stopped at " + step + " " + error.what());
  }
}

}  // namespace

std::string usbIdText(std::int64_t productId) {
  return hex4(kOrvUsbVendorId, HexLetters::small) + ":" + hex4(static_cast<unsigned>(productId), HexLetters::small);
}

const OrvUsbPacket& cmdUsbGetCfgBuffer() {
  // Built on the first call and shared from then on. The read and the write command differ only in
  // the second byte, 0x64 here and 0x65 there; the remaining bytes are zero.
  static const OrvUsbPacket buffer = [] {
    OrvUsbPacket packet{};
    packet[0] = 0x40;
    packet[1] = 0x64;
    return packet;
  }();
  return buffer;
}

const OrvUsbPacket& cmdUsbSetCfgBuffer() {
  static const OrvUsbPacket buffer = [] {
    OrvUsbPacket packet{};
    packet[0] = 0x40;
    packet[1] = 0x65;
    return packet;
  }();
  return buffer;
}

const OrvUsbCmd& usbCmdReadCfg() {
  // The size sets how many packets the exchange moves, in both directions; the buffer is only the
  // command packet sent first.
  static const OrvUsbCmd command{kReadName, cmdUsbGetCfgBuffer(), static_cast<int>(kOrvUsbImageSize)};
  return command;
}

const OrvUsbCmd& usbCmdWriteCfg() {
  static const OrvUsbCmd command{kWriteName, cmdUsbSetCfgBuffer(), static_cast<int>(kOrvUsbImageSize)};
  return command;
}

void OrvUsbInitialize() {
  logSuccess("[OrvUsbInitialize]", kTag);
  LinkState& state = link();
  std::lock_guard<std::mutex> lock(state.mutex);
  try {
    state.devices = enumerateLocked(state);
    if (state.devices->empty()) {
      logWarning("no USB devices found", kTag);
    } else {
      logInfo("USB devices: " + describe(*state.devices), kTag);
    }
  } catch (const std::exception& error) {
    logError(std::string("[OrvUsbInitialize] ") + error.what(), kTag);
    // Leaves an empty list instead of none, so that start-up counts as done. A list from an
    // earlier call is kept.
    if (!state.devices) state.devices.emplace();
  }
}

void orvUsbEnumerate() {
  LinkState& state = link();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Replaces the whole list; if the listing fails, the list becomes empty and the units count as
  // detached.
  state.devices = enumerateLocked(state);
}

std::vector<std::string> orvUsbPortsOf(int productId) {
  std::vector<std::string> ports;
  for (const UsbDeviceInfo& device : usbDeviceList().value_or(std::vector<UsbDeviceInfo>{})) {
    if (device.vendorId == kOrvUsbVendorId && device.productId == productId) ports.push_back(device.port);
  }
  // libusb's order may change from one enumeration to the next; a port's numbers do not.
  std::sort(ports.begin(), ports.end(),
            [](const std::string& a, const std::string& b) { return portNumbers(a) < portNumbers(b); });
  return ports;
}

std::string portsText(const std::vector<std::string>& ports) {
  std::string text;
  for (const std::string& port : ports) text += (text.empty() ? "" : ", ") + port;
  return text;
}


std::optional<std::vector<UsbDeviceInfo>> usbDeviceList() {
  LinkState& state = link();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Returns a copy made under the lock, so the caller can go through it while another thread
  // enumerates. An empty optional means nothing has been enumerated yet.
  return state.devices;
}

std::vector<OrvDeviceUsb> orvDeviceUsbList() {
  LinkState& state = link();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.registered;
}

void orvDeviceUsbListClear() {
  LinkState& state = link();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.registered.clear();
}

std::size_t orvDeviceUsbListAdd(const OrvDeviceUsb& entry) {
  LinkState& state = link();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.registered.push_back(entry);
  // The index stays good until the list is cleared, since entries are only added at the end.
  return state.registered.size() - 1;
}

bool orvDeviceUsbListSetAttached(std::size_t index, bool attached) {
  LinkState& state = link();
  std::lock_guard<std::mutex> lock(state.mutex);
  // The list may have been cleared since the caller got its index; false reports that nothing was
  // changed.
  if (index >= state.registered.size()) return false;
  state.registered[index].attached = attached;
  return true;
}

bool orvUsbCheckIfAttachedFromPidVid(int productId) {
  // Asks the stored list, not the bus, so the answer is as old as the last enumeration.
  // orvUsbCheckIfAttached() does the same for a registered entry.
  const bool attached = listHolds(usbDeviceList(), productId);
  const std::string line = "[CHECK] device [vid=" + std::to_string(kOrvUsbVendorId) +
                           " pid=" + std::to_string(productId) + "] is " + (attached ? "attached!" : "detached!");
  if (attached) {
    logSuccess(line, kTag);
  } else {
    logError(line, kTag);
  }
  return attached;
}

bool orvUsbCheckIfAttached(const OrvDeviceUsb& entry) {
  const bool attached = listHolds(usbDeviceList(), entry.productId);
  const std::string line = "[CHECK] device [" + entry.name + "][" + std::to_string(entry.productId) + "] is " +
                           (attached ? "attached!" : "detached!");
  if (attached) {
    logSuccess(line, kTag);
  } else {
    logError(line, kTag);
  }
  return attached;
}


// Runs one command with one unit from start to end and blocks the calling thread meanwhile. A read
// returns the image and ignores data; a write sends data as the image. Failures of the checks, of
// opening and of the transfers come out as LinkError.
std::vector<std::uint8_t> orvUsbDoSomething(int deviceId, const OrvUsbCmd& command,
                                            const std::vector<std::uint8_t>& data, const UsbProgress& progress,
                                            const UsbUnitChoice& choice) {
  LinkState& state = link();
  std::mutex* unitMutex = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Product ID 10 at port "1-2" gets the key "10@1-2"; the mutex is created on first use. The
    // state mutex is held only for this lookup, so the device lists stay available to other
    // threads during an exchange.
    unitMutex = &state.exchangeMutexes[std::to_string(deviceId) + "@" + choice.port.value_or("")];
  }
  // Waits for an exchange under the same key to end. The checks come after it, so they see the
  // state as it is when this call's turn comes, not when it was made.
  std::lock_guard<std::mutex> exchange(*unitMutex);

  std::optional<OrvDeviceUsb> entry;
  bool inList = false;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const OrvDeviceUsb& registered : state.registered) {
      if (registered.productId == deviceId) {
        // Copied, because the registered list may change once the lock is released.
        entry = registered;
        break;
      }
    }
    inList = listHolds(state.devices, deviceId);
    if (entry && entry->attached && inList) ensureLibusbLocked(state);
  }
  if (!entry) {
    logError("[USB COMMAND] no registered USB device with ID " + std::to_string(deviceId), kTag);
    throw LinkError(LinkFailure::other, "no registered USB device with ID " + std::to_string(deviceId));
  }
  if (!entry->attached) {
    logError("[NO PERMISSION]", kTag);
    throw LinkError(LinkFailure::notAttached,
                   "USB device " + usbIdText(deviceId) + " is not attached: plug it in and try again");
  }
  logWarning("[USB COMMAND][" + command.name + "]", kTag);
  if (!inList) {
    const std::string message = "USB device " + usbIdText(deviceId) + " is not connected: plug it in and try again";
    logError(message, kTag);
    throw LinkError(LinkFailure::notAttached, message);
  }

  // Declared after the exchange lock and so destroyed before it: the device is released and closed
  // before the next exchange can open it.
  std::unique_ptr<OpenDevice> device;
  Endpoints endpoints;
  try {
    device = std::make_unique<OpenDevice>(openDevice(deviceId, choice.port));
    endpoints = findEndpoints(device->handle(), deviceId);
    // Replaces the default bound on each transfer. To libusb a timeout of 0 means no limit.
    endpoints.timeoutMs = static_cast<unsigned>(choice.timeout.count());
  } catch (const LinkError& error) {
    // openDevice() and findEndpoints() throw without logging, so the text is logged here; the bare
    // throw passes the same error on with its kind.
    logError(error.what(), kTag);
    throw;
  }
  device->claim(endpoints.interfaceNumber);

  if (command.name == kReadName) return readExchange(*device, endpoints, command, progress);
  if (command.name == kWriteName) {
    SecretOffsets secret;
    // With no offsets given, secret stays empty and the log masks the whole image; an empty list
    // of offsets masks nothing.
    if (choice.secretOffsets) secret = std::set<std::size_t>(choice.secretOffsets->begin(), choice.secretOffsets->end());
    return writeExchange(*device, endpoints, command, data, progress, secret);
  }
  // A name that is neither of the two is met only after opening and claiming; no transfer is made
  // and the result is empty.
  logError("Command " + command.name + " not handled", kTag);
  return {};
}

void orvUsbHotplugReaction(const HotplugNotification& notification) {
  logSuccess(notification.kind == HotplugKind::arrived ? "USB event: arrival" : "USB event: removal", kTag);
  // The notification's kind goes only into the log. What is attached is decided by a fresh
  // enumeration, which has to come before the checks below because they read its list.
  orvUsbEnumerate();
  // Works on a copy without holding the state mutex, as the calls in the loop each lock it
  // themselves and it cannot be locked twice by one thread.
  const std::vector<OrvDeviceUsb> entries = orvDeviceUsbList();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool attached = orvUsbCheckIfAttached(entries[i]);
    orvDeviceUsbListSetAttached(i, attached);
    logWarning("Testing " + std::to_string(entries[i].productId) + " = " + (attached ? "true" : "false"), kTag);
  }
}
