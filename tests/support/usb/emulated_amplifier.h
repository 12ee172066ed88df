#pragma once
// An emulated DSP amplifier on the usbfs boundary. A libumockdev testbed holds
// one USB device (vendor 0x04D8, the given product ID, bulk OUT 0x01 and bulk
// IN 0x81 of 64 bytes; more units of the model with addUnit) whose ioctls are
// answered here, so the real libusb code path runs against it. The device
// side of the read and write commands plays over a 577-byte memory the test
// can preload and inspect.
//
// The process must run under umockdev-wrapper (libumockdev-preload first in
// LD_PRELOAD). The testbed's GLib main context runs on a thread of its own,
// so test code may call libusb synchronously. Create one instance per process,
// before libusb is initialised: libusb watches the testbed's uevents from then on.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EmulatedAmplifier {
 public:
  static constexpr int kVendorId = 0x04D8;
  static constexpr std::size_t kMemorySize = 577;
  static constexpr std::size_t kPacketSize = 64;
  using Memory = std::array<std::uint8_t, kMemorySize>;
  using Packet = std::vector<std::uint8_t>;

  enum class Fault {
    noAnswer,  // the transfer never completes: libusb times it out
    stall,     // the endpoint answers with a stall
    removal,   // the cable comes out while the transfer is in flight
  };

  // What the unit puts where the protocol leaves the content open: its
  // acknowledgements, and the bytes past the image in a read's last packet.
  enum class AckStyle {
    arbitrary,  // 0xAC, a running counter, then noise; noise past the image
    echo,       // the command's two bytes and a marker; zeros past the image
  };

  struct Counts {
    int opens = 0;     // the usbfs node was opened
    int closes = 0;    // ... and closed again
    int claims = 0;
    int releases = 0;
    int transfers = 0;  // bulk URBs submitted
    bool operator==(const Counts&) const = default;
  };

  // Everything the host sent and got, in order, since the last reset.
  struct Traffic {
    std::vector<Packet> out;  // payloads of OUT transfers that completed
    std::vector<Packet> in;   // payloads handed back on IN transfers
  };

  // Creates the testbed; with `plugged` the device is there from the start.
  // Unless `forChildren`, the process itself must run under umockdev-wrapper;
  // a harness that only starts children with the preload need not (but
  // without the preload, plug() and unplug() send no uevents).
  explicit EmulatedAmplifier(int productId, bool plugged = true, bool forChildren = false);
  ~EmulatedAmplifier();
  EmulatedAmplifier(const EmulatedAmplifier&) = delete;
  EmulatedAmplifier& operator=(const EmulatedAmplifier&) = delete;

  int productId() const;
  // The testbed's root: a child process started with UMOCKDEV_DIR set to it
  // (and the preload library) sees the emulated device.
  std::string rootDir() const;

  // Adds the device and announces it with an "add" uevent; no-op when present.
  void plug();
  // Announces a "remove" uevent and takes the device away; no-op when absent.
  void unplug();
  bool plugged() const;

  // Another unit of the model, plugged at the next port (the first sits at
  // 1-1, those added at 1-2, 1-3…) and holding `memory`. It answers in the
  // first unit's acknowledgement style and delay as set now, never with a
  // fault; the settings and records below are the first unit's alone.
  // Returns its number for memoryOf (the first unit is 0).
  int addUnit(const Memory& memory);
  Memory memoryOf(int unit) const;
  // Unplugs and forgets every unit addUnit added.
  void removeAddedUnits();

  void setMemory(const Memory& memory);
  Memory memory() const;

  // Transfer numbers count every bulk transfer from 1, afresh at each open of
  // the device; a fault (of any kind below) stays until clearFaults().
  void failAt(int transfer, Fault fault);
  // IN packets of the read carry only this many bytes (0: whole packets).
  void setShortPackets(std::size_t length);
  // A unit that acknowledges every write packet but keeps its old memory.
  void keepOldMemoryOnWrite();
  // A unit that stores the byte at `offset` of a write wrongly (bits flipped).
  void storeByteWronglyOnWrite(std::size_t offset);
  void clearFaults();
  // Arbitrary unless set; clearFaults() leaves it.
  void setAckStyle(AckStyle style);
  // Every packet the unit sends comes this late (0, unless set: at once);
  // clearFaults() leaves it.
  void setAnswerDelay(std::chrono::milliseconds delay);

  Counts counts() const;
  Traffic traffic() const;
  // Clears counts and traffic (not memory, faults or presence); a device
  // still open now is not counted when it closes.
  void resetRecord();
  // Waits until every open has been followed by a close (closes arrive
  // asynchronously); false on timeout.
  bool waitUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(2)) const;

  // Ioctl requests that the emulation does not know, for diagnosis.
  std::vector<unsigned long> unknownRequests() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};
