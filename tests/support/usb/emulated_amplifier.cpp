/*
 * Plays USB units on a umockdev testbed, so that host code using usbfs talks to simulated
 * hardware. One thread runs a private GLib loop on which the testbed is built, units are plugged
 * and unplugged, and everything is torn down; the public calls either hand work to that thread and
 * wait, or take the shared mutex and touch the state directly. A host's submitted transfer passes
 * through the ioctl handler into the read or write exchange, and the answering packets are paired
 * with its waiting IN transfers, which it then reaps. Settings, faults and records apply to the
 * first unit, while added units copy only its acknowledgement style and answer delay.
 */
#include "emulated_amplifier.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Where a unit sits: the first on port 1-1 as device 2 of bus 1, the next on 1-2 as device 3…
struct Place {
  std::string devPath;  // e.g. /devices/usb1/1-1
  std::string sysPath;
  std::string node;  // e.g. /dev/bus/usb/001/002
  int devnum = 0;
};

Place placeOf(int index) {
  Place place;
  // Numbers start at 2 because on Linux the root hub is device 1 of its bus.
  place.devnum = index + 2;
  place.devPath = "/devices/usb1/1-" + std::to_string(index + 1);
  place.sysPath = "/sys" + place.devPath;
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", place.devnum);
  place.node = node;
  return place;
}

constexpr std::uint8_t kCommandTag = 0x40;
constexpr std::uint8_t kReadCommand = 0x64;
constexpr std::uint8_t kWriteCommand = 0x65;
// Data packets in one full read or write. Positions at or past kMemorySize are padding in a read
// and are ignored in a write.
constexpr int kPackets = 10;

// The mask keeps the value to two digits, which with the terminator just fill the three-byte
// buffer.
std::string hexByte(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// Device, configuration, interface and two bulk endpoint descriptors, as the
// kernel shows them in sysfs.
std::string descriptorsHex(int productId) {
  const unsigned pid = static_cast<unsigned>(productId);
  // The lengths are counted by hand: the configuration total 0x20 is 9 + 9 + 7 + 7. Another
  // endpoint needs that total and the interface's endpoint count changed with it. Words go low
  // byte first, so product 0x1234 is written as 34 12.
  const unsigned descriptors[] = {
      // device: USB 2.0, class per interface, 64-byte EP0, 04D8:pid, one configuration
      0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0xD8, 0x04, pid & 0xFF, (pid >> 8) & 0xFF,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
      // configuration 1: total 32 bytes, one interface, self-powered
      0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0xC0, 0x32,
      // interface 0: two endpoints, vendor class
      0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00,
      // bulk OUT 0x01 and bulk IN 0x81, 64 bytes
      0x07, 0x05, 0x01, 0x02, 0x40, 0x00, 0x00,
      0x07, 0x05, 0x81, 0x02, 0x40, 0x00, 0x00};
  std::string hex;
  for (unsigned byte : descriptors) hex += hexByte(byte);
  return hex;
}

// Builds the record in umockdev's text format: P is the sysfs path, N the node without /dev/, E a
// property, A a text attribute and H a binary one in hex. The doubled backslash leaves a literal
// \n in the record, which umockdev turns into the newline ending the attribute. PRODUCT must agree
// with the descriptors: 4d8, the product and release 100 are in both.
std::string deviceRecord(int productId, const Place& place) {
  char product[32];
  std::snprintf(product, sizeof product, "4d8/%x/100", static_cast<unsigned>(productId));
  char devnum[8];
  std::snprintf(devnum, sizeof devnum, "%03d", place.devnum);
  return "P: " + place.devPath + "\n" +
         "N: " + place.node.substr(std::strlen("/dev/")) + "\n" +
         "E: SUBSYSTEM=usb\n"
         "E: DRIVER=usb\n"
         "E: DEVTYPE=usb_device\n"
         "E: BUSNUM=001\n"
         "E: DEVNUM=" + devnum + "\n" +
         "E: DEVNAME=" + place.node + "\n" +
         "E: PRODUCT=" + product + "\n"
         "A: bConfigurationValue=1\\n\n"
         "A: bNumConfigurations=1\\n\n"
         "A: busnum=1\\n\n"
         "A: devnum=" + std::to_string(place.devnum) + "\\n\n" +
         "A: speed=12\\n\n"
         "H: descriptors=" + descriptorsHex(productId) + "\n";
}

struct Unit;

// What the units of one testbed share: the GLib loop, the lock over every
// unit's state, and the units themselves, where the threads answering ioctls
// find them (under the lock, so a unit added later is seen whole).
struct Bed {
  // Cleared for a testbed made for child processes, where this process itself need not run
  // preloaded.
  bool requirePreload = true;
  bool preloaded = false;  // uevents can only be sent from a preloaded process
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  UMockdevTestbed* testbed = nullptr;
  std::string root;
  mutable std::mutex mutex;
  // Notified on opens, claims, releases, transfers and after a removal fault, but not on closes,
  // so a waiter for closes has to poll.
  mutable std::condition_variable changed;
  std::vector<std::unique_ptr<Unit>> units;  // the first, then those added; changed on the loop thread, locked

  gboolean onIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client);
  void onOpened(UMockdevIoctlBase* handler, UMockdevIoctlClient* client);
};

using Packet = EmulatedAmplifier::Packet;
using Memory = EmulatedAmplifier::Memory;
using Fault = EmulatedAmplifier::Fault;
using AckStyle = EmulatedAmplifier::AckStyle;
constexpr std::size_t kPacketSize = EmulatedAmplifier::kPacketSize;
constexpr std::size_t kMemorySize = EmulatedAmplifier::kMemorySize;

// One unit: its usbfs node and the device side of the read and write commands.
struct Unit {
  // Copying an Urb copies the bare pointers without taking references. Exactly one copy may be
  // dropped, so a transfer moves between the lists by being copied and then erased undropped.
  struct Urb {
    UMockdevIoctlData* urb = nullptr;
    UMockdevIoctlData* buffer = nullptr;
    UMockdevIoctlClient* owner = nullptr;  // not owned; urbs go when it goes
    bool in = false;
    usbdevfs_urb* fields() const { return reinterpret_cast<usbdevfs_urb*>(urb->data); }
    void drop() {
      if (buffer) g_object_unref(buffer);
      if (urb) g_object_unref(urb);
      buffer = urb = nullptr;
    }
  };
  struct Outgoing {
    Packet bytes;
    bool readData = false;  // a data packet of the read (short-packet fault applies)
  };
  enum class Mode { idle, reading, writing };

  Bed& bed;
  const int productId;
  const Place place;
  UMockdevIoctlBase* handler = nullptr;

  // All below guarded by `bed.mutex`.
  Memory memory{};
  bool present = false;
  bool gone = false;  // pulled out mid-exchange: usbfs answers ENODEV
  // Keyed by the transfer's number since the last open, counting from 1. An entry stays after it
  // has struck, so it strikes again at the same number after a reopen, until clearFaults().
  std::map<int, Fault> faults;
  // Zero means packets go out at full length.
  std::size_t shortLength = 0;
  bool keepOldMemory = false;
  std::optional<std::size_t> wrongByte;
  AckStyle ackStyle = AckStyle::arbitrary;
  std::chrono::milliseconds answerDelay{0};
  bool answerDue = false;        // a delayed answer's time has come
  bool answerScheduled = false;  // ... and is on its way
  std::uint8_t ackCounter = 0;
  EmulatedAmplifier::Counts counts;
  EmulatedAmplifier::Traffic traffic;
  std::vector<unsigned long> unknown;
  struct Client {
    UMockdevIoctlClient* client;
    bool counted;  // opened since the last resetRecord(): its close counts
  };
  std::vector<Client> clients;  // open clients
  int transferNo = 0;
  Mode mode = Mode::idle;
  // Data packets the host has echoed (reading) or sent (writing) in the current command.
  int round = 0;
  // Packets the device has ready; each one answers a single IN transfer.
  std::deque<Outgoing> outgoing;
  std::deque<Urb> waiting;    // IN transfers waiting for the device to have data
  std::vector<Urb> stuck;     // transfers that will never be answered
  std::deque<Urb> completed;  // ready to be reaped

  // On the testbed's thread.
  Unit(Bed& bed, int index, int productId) : bed(bed), productId(productId), place(placeOf(index)) {
    handler = umockdev_ioctl_base_new();
    // The bed is the user data, not the unit: it looks the unit up by handler under the lock, so a
    // handler that is not listed gets ENODEV. The unary plus turns the lambda into the plain
    // function pointer that G_CALLBACK can cast.
    g_signal_connect(handler, "handle-ioctl", G_CALLBACK(+[](UMockdevIoctlBase* base, UMockdevIoctlClient* client,
                                                            gpointer shared) -> gboolean {
                       return static_cast<Bed*>(shared)->onIoctl(base, client);
                     }),
                     &bed);
    // umockdev flips a client's "connected" flag when the host closes the
    // node but emits no signal for it; closes are counted from that flag.
    g_signal_connect(handler, "client-connected",
                     G_CALLBACK(+[](UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer shared) {
                       static_cast<Bed*>(shared)->onOpened(base, client);
                     }),
                     &bed);
  }

  // On the testbed's thread, the unit unplugged.
  ~Unit() {
    {
      std::lock_guard<std::mutex> lock(bed.mutex);
      dropAllUrbs();
      for (Client& client : clients) g_object_unref(client.client);
      clients.clear();
    }
    g_object_unref(handler);
  }
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  // Testbed side (loop thread, `bed.mutex` not held).

  void doPlug() {
    {
      // The mutex is not recursive and the ioctl handlers take it too, so it is held only around
      // the flags and not across the umockdev calls.
      std::lock_guard<std::mutex> lock(bed.mutex);
      if (present) return;
    }
    GError* error = nullptr;
    // The handler goes on before the device is added, so the node can be answered from the moment
    // the device appears.
    if (!umockdev_testbed_attach_ioctl(bed.testbed, place.node.c_str(), handler, &error)) {
      std::string message = error ? error->message : "unknown";
      g_clear_error(&error);
      throw std::runtime_error("EmulatedAmplifier: cannot attach ioctl handler: " + message);
    }
    if (!umockdev_testbed_add_from_string(bed.testbed, deviceRecord(productId, place).c_str(), &error)) {
      std::string message = error ? error->message : "unknown";
      g_clear_error(&error);
      throw std::runtime_error("EmulatedAmplifier: cannot add the device: " + message);
    }
    {
      std::lock_guard<std::mutex> lock(bed.mutex);
      present = true;
      gone = false;
    }
    // The event comes last, when `present` is set and the sysfs entry exists, so a host that
    // reacts to it at once finds a complete device.
    if (bed.preloaded) umockdev_testbed_uevent(bed.testbed, place.sysPath.c_str(), "add");
  }

  void doUnplug() {
    {
      std::lock_guard<std::mutex> lock(bed.mutex);
      if (!present) return;
      present = false;
      // Set before the device is taken away, so a host that still has the node open gets ENODEV
      // from its next submit.
      gone = true;
    }
    takeAway();
  }

  void takeAway() {
    // The remove event has to go out while the testbed still has the device it names.
    if (bed.preloaded) umockdev_testbed_uevent(bed.testbed, place.sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(bed.testbed, place.sysPath.c_str());
    umockdev_testbed_detach_ioctl(bed.testbed, place.node.c_str(), nullptr);
  }

  // Device side (ioctl handler; `bed.mutex` held).

  void onOpened(UMockdevIoctlClient* client) {
    // Clients that have closed are settled first, so their leftover transfers cannot take packets
    // meant for the new one.
    noticeClosesLocked();
    // The extra reference keeps the client object alive after the host closes, because its
    // connected flag is read later to notice the close.
    clients.push_back({static_cast<UMockdevIoctlClient*>(g_object_ref(client)), true});
    ++counts.opens;
    // Each open starts afresh: transfer numbers count from 1 again, and a command broken off
    // halfway is forgotten along with its unsent packets. Memory and faults stay.
    transferNo = 0;
    mode = Mode::idle;
    round = 0;
    outgoing.clear();
    bed.changed.notify_all();
  }
  // Counts the clients that went away since the last look; their transfers die with them.
  void noticeClosesLocked() {
    for (auto it = clients.begin(); it != clients.end();) {
      if (umockdev_ioctl_client_get_connected(it->client)) {
        ++it;
        continue;
      }
      dropUrbsOf(it->client);
      g_object_unref(it->client);
      if (it->counted) ++counts.closes;
      it = clients.erase(it);
    }
  }

  void dropUrbsOf(UMockdevIoctlClient* client) {
    // Generic because the lists are of two kinds, a vector and deques.
    auto dropFrom = [client](auto& list) {
      for (auto it = list.begin(); it != list.end();) {
        if (it->owner == client) {
          it->drop();
          it = list.erase(it);
        } else {
          ++it;
        }
      }
    };
    dropFrom(waiting);
    dropFrom(stuck);
    dropFrom(completed);
  }

  void dropAllUrbs() {
    for (Urb& urb : waiting) urb.drop();
    for (Urb& urb : stuck) urb.drop();
    for (Urb& urb : completed) urb.drop();
    waiting.clear();
    stuck.clear();
    completed.clear();
  }

  static void complete(UMockdevIoctlClient* client, long result, int error) {
    umockdev_ioctl_client_complete(client, result, error);
  }

  // Each path completes the client exactly once, as the host's ioctl does not return before that,
  // and gives TRUE to say the request was handled. The submit, reap and discard helpers complete
  // it themselves.
  gboolean handleIoctl(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (request) {
      case USBDEVFS_GET_CAPABILITIES: {
        // Follows the pointer at offset 0 of the argument into the host's memory. Null means it
        // could not be read, hence EFAULT; otherwise the result is a reference to give back.
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
        if (!data) {
          complete(client, -1, EFAULT);
          return TRUE;
        }
        const std::uint32_t caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
        umockdev_ioctl_data_update(data, 0, const_cast<guint8*>(reinterpret_cast<const guint8*>(&caps)),
                                   sizeof caps);
        g_object_unref(data);
        complete(client, 0, 0);
        return TRUE;
      }
      case USBDEVFS_CLAIMINTERFACE:
        // Counted even when the device is gone and the claim fails; releases are treated alike.
        ++counts.claims;
        bed.changed.notify_all();
        complete(client, gone ? -1 : 0, gone ? ENODEV : 0);
        return TRUE;
      case USBDEVFS_RELEASEINTERFACE:
        ++counts.releases;
        bed.changed.notify_all();
        complete(client, gone ? -1 : 0, gone ? ENODEV : 0);
        return TRUE;
      case USBDEVFS_SUBMITURB:
        submit(client, arg);
        return TRUE;
      case USBDEVFS_REAPURB:
      case USBDEVFS_REAPURBNDELAY:
        reap(client, arg);
        return TRUE;
      case USBDEVFS_DISCARDURB:
        discard(client, arg);
        return TRUE;
      default:
        // Requests not played here are kept for unknownRequests() and refused with ENOTTY;
        // USBDEVFS_RESET, for example, ends up here.
        unknown.push_back(request);
        complete(client, -1, ENOTTY);
        return TRUE;
    }
  }

  void submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // A submit without a device is refused before it is counted, so it uses up no transfer number.
    if (gone) {
      complete(client, -1, ENODEV);
      return;
    }
    Urb urb;
    urb.owner = client;
    urb.urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (!urb.urb) {
      complete(client, -1, EFAULT);
      return;
    }
    usbdevfs_urb* fields = urb.fields();
    if (fields->type != USBDEVFS_URB_TYPE_BULK || fields->buffer_length < 0) {
      urb.drop();
      complete(client, -1, EINVAL);
      return;
    }
    urb.in = (fields->endpoint & 0x80) != 0;
    if (fields->buffer_length > 0) {
      // The buffer is reached through the pointer inside the urb. A zero-length transfer skips
      // this and keeps a null buffer, which the code further on has to allow for.
      urb.buffer = umockdev_ioctl_data_resolve(urb.urb, offsetof(usbdevfs_urb, buffer),
                                               static_cast<gsize>(fields->buffer_length), nullptr);
      if (!urb.buffer) {
        urb.drop();
        complete(client, -1, EFAULT);
        return;
      }
    }
    ++counts.transfers;
    const int number = ++transferNo;
    bed.changed.notify_all();

    // Looked up before the device sees the transfer: an OUT packet that meets a fault is counted,
    // but is neither recorded as traffic nor acted on.
    const auto fault = faults.find(number);
    if (fault != faults.end()) {
      switch (fault->second) {
        case Fault::noAnswer:
          // Only a discard, the client's close or the unit's end takes it out of this list.
          stuck.push_back(urb);
          break;
        case Fault::stall:
          finish(urb, -EPIPE, 0);
          break;
        case Fault::removal:
          // The cable comes out now: this transfer dies with the device,
          // everything after it finds no device.
          finish(urb, -ESHUTDOWN, 0);
          // The waiting transfers end like this one. finish() hands their references to
          // `completed`, so the list is cleared without dropping them.
          for (Urb& waitingUrb : waiting) finish(waitingUrb, -ESHUTDOWN, 0);
          waiting.clear();
          gone = true;
          // Deferred to the loop because taking the device away locks the mutex, which is held
          // here.
          scheduleUnplug();
          break;
      }
      // The submit itself succeeds even with a fault; the host learns of the failure from the
      // urb's status when it reaps.
      complete(client, 0, 0);
      return;
    }

    if (!urb.in) {
      Packet bytes;
      if (urb.buffer) bytes.assign(urb.buffer->data, urb.buffer->data + urb.buffer->data_len);
      // Completed before the device reacts, so the host reaps its OUT transfer ahead of any IN
      // transfer that the reaction answers.
      finish(urb, 0, static_cast<int>(bytes.size()));
      traffic.out.push_back(bytes);
      onHostPacket(bytes);
    } else {
      waiting.push_back(urb);
    }
    // Needed for both directions: an OUT packet may create the answer a waiting IN transfer wants,
    // and a new IN transfer may find a packet already queued.
    serveWaiting();
    complete(client, 0, 0);
  }

  void scheduleAnswer() {
    // One timer at a time; further transfers submitted while it runs do not restart the delay.
    if (answerScheduled) return;
    answerScheduled = true;
    GSource* source = g_timeout_source_new(static_cast<guint>(answerDelay.count()));
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<Unit*>(data);
          // The timer fires on the loop outside the ioctl handler, so it takes the lock that
          // serveWaiting() expects to be held.
          std::lock_guard<std::mutex> lock(self->bed.mutex);
          self->answerScheduled = false;
          self->answerDue = true;
          self->serveWaiting();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(source, bed.context);
    g_source_unref(source);
  }

  void scheduleUnplug() {
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer self) -> gboolean {
          static_cast<Unit*>(self)->doUnplugAfterRemoval();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(source, bed.context);
    g_source_unref(source);
  }

  void doUnplugAfterRemoval() {
    {
      std::lock_guard<std::mutex> lock(bed.mutex);
      // An ordinary unplug may have come between the fault and this callback; the device must not
      // be taken away twice. `gone` was already set by the fault.
      if (!present) return;
      present = false;
    }
    takeAway();
    std::lock_guard<std::mutex> lock(bed.mutex);
    bed.changed.notify_all();
  }

  // Puts the result into the urb and passes its references to `completed`. The caller must then
  // forget its own copy without dropping it. Status is zero or a negative errno, as in usbfs.
  void finish(Urb& urb, int status, int actualLength) {
    usbdevfs_urb* fields = urb.fields();
    fields->status = status;
    fields->actual_length = actualLength;
    completed.push_back(urb);
  }

  // A delayed unit answers once its delay has passed since the host asked.
  void serveWaiting() {
    // With a delay set, nothing is sent until the timer has set `answerDue`, and the timer starts
    // only once a transfer and a packet are both there. The flag is used up by one pass, so the
    // next answer waits for a new delay.
    if (answerDelay.count() > 0 && !answerDue) {
      if (!waiting.empty() && !outgoing.empty()) scheduleAnswer();
      return;
    }
    answerDue = false;
    // Transfers and packets are paired oldest first; whichever side is left over stays for a later
    // call.
    while (!waiting.empty() && !outgoing.empty()) {
      Urb urb = waiting.front();
      waiting.pop_front();
      Outgoing packet = std::move(outgoing.front());
      outgoing.pop_front();
      std::size_t length = packet.bytes.size();
      if (packet.readData && shortLength > 0) length = std::min(length, shortLength);
      const int capacity = urb.buffer ? urb.buffer->data_len : 0;
      // The host's buffer limits the length too, and what does not fit is lost, since the packet
      // has left the queue. A 64-byte read packet with shortLength 20 and a 32-byte buffer gives
      // 20 bytes; an acknowledgement in the same buffer gives 32.
      length = std::min(length, static_cast<std::size_t>(capacity));
      if (length > 0) umockdev_ioctl_data_update(urb.buffer, 0, packet.bytes.data(), static_cast<gint>(length));
      // Records the bytes actually sent, after shortening.
      traffic.in.emplace_back(packet.bytes.begin(), packet.bytes.begin() + static_cast<std::ptrdiff_t>(length));
      finish(urb, 0, static_cast<int>(length));
    }
  }

  // An acknowledgement in the unit's style; `marker` tells the echo style's apart.
  Packet ack(std::uint8_t command, std::uint8_t marker) {
    Packet packet(kPacketSize, 0);
    if (ackStyle == AckStyle::echo) {
      packet[0] = kCommandTag;
      packet[1] = command;
      packet[2] = marker;
      return packet;
    }
    packet[0] = 0xAC;
    // In this style neither command nor marker shows in the packet. The counter makes successive
    // ones differ and wraps from 255 to 0: with counter 2, byte 2 is 2 * 31 + 2 * 7 = 76 and byte
    // 3 is 83.
    packet[1] = ackCounter++;
    for (std::size_t i = 2; i < kPacketSize; ++i) packet[i] = static_cast<std::uint8_t>(packet[1] * 31 + i * 7);
    return packet;
  }

  // Packet `index` starts at memory offset index * kPacketSize. Positions beyond the memory keep
  // the filler, which is 0 in the echo style and 0xEE otherwise.
  Outgoing dataPacket(int index) const {
    Packet packet(kPacketSize, ackStyle == AckStyle::echo ? 0 : 0xEE);
    for (std::size_t i = 0; i < kPacketSize; ++i) {
      const std::size_t offset = static_cast<std::size_t>(index) * kPacketSize + i;
      if (offset < kMemorySize) packet[i] = memory[offset];
    }
    return {packet, true};
  }

  // The device's side of the two commands.
  void onHostPacket(const Packet& bytes) {
    // Steps the exchange by one host packet. A full read takes 11 packets from the host (command,
    // 10 echoes) and gives 11 (10 data, one acknowledgement). A full write also takes 11 (command,
    // 10 data) but gives 12: one for the command, one per data packet and a closing one.
    switch (mode) {
      case Mode::idle:
        // While idle, a packet that is neither command is ignored and gets no answer.
        if (bytes.size() >= 2 && bytes[0] == kCommandTag && bytes[1] == kReadCommand) {
          mode = Mode::reading;
          round = 0;
          outgoing.push_back(dataPacket(0));
        } else if (bytes.size() >= 2 && bytes[0] == kCommandTag && bytes[1] == kWriteCommand) {
          mode = Mode::writing;
          round = 0;
          outgoing.push_back({ack(kWriteCommand, 0xA0), false});
        }
        break;
      case Mode::reading:
        // The host's echo of data packet `round`.
        ++round;
        if (round < kPackets) {
          outgoing.push_back(dataPacket(round));
        } else {
          outgoing.push_back({ack(kReadCommand, 0xFF), false});
          mode = Mode::idle;
        }
        break;
      case Mode::writing: {
        for (std::size_t i = 0; i < bytes.size() && i < kPacketSize; ++i) {
          const std::size_t offset = static_cast<std::size_t>(round) * kPacketSize + i;
          // Skipped bytes are still acknowledged below, so with keepOldMemory the host sees a
          // normal write and only a read back shows the old content.
          if (offset >= kMemorySize || keepOldMemory) continue;
          // An empty `wrongByte` equals no offset. The XOR always changes the byte: 0x0F is stored
          // as 0x55. Bytes go into memory as each packet arrives, so a write broken off leaves the
          // earlier packets stored.
          memory[offset] = wrongByte == offset ? static_cast<std::uint8_t>(bytes[i] ^ 0x5A) : bytes[i];
        }
        // Uses the round before it is advanced, so the echo style marks data packets 0 to 9; the
        // tenth is followed by the closing 0xFF as well.
        outgoing.push_back({ack(kWriteCommand, static_cast<std::uint8_t>(round)), false});
        ++round;
        if (round == kPackets) {
          outgoing.push_back({ack(kWriteCommand, 0xFF), false});
          mode = Mode::idle;
        }
        break;
      }
    }
  }

  void reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // Finished transfers are handed out even after the device is gone, so the host still sees
    // their status; ENODEV comes only once none are left.
    if (completed.empty()) {
      complete(client, -1, gone ? ENODEV : EAGAIN);
      return;
    }
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    if (!slot) {
      complete(client, -1, EFAULT);
      return;
    }
    Urb urb = completed.front();
    completed.pop_front();
    // Gives the host back the address of the urb it submitted, by which it recognises the
    // transfer.
    umockdev_ioctl_data_set_ptr(slot, 0, urb.urb);
    complete(client, 0, 0);
    g_object_unref(slot);
    urb.drop();
  }

  void discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong address = 0;
    // Here the argument is itself the urb's address in the host, so it is compared and not
    // followed.
    std::memcpy(&address, arg->data, std::min(sizeof address, static_cast<std::size_t>(arg->data_len)));
    auto take = [&](auto& list) -> bool {
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->urb->client_addr == address) {
          Urb urb = *it;
          list.erase(it);
          // A discarded transfer is not finished with: as in usbfs, the host still reaps it, with
          // status -ENOENT.
          finish(urb, -ENOENT, 0);
          return true;
        }
      }
      return false;
    };
    // A transfer that has already completed is not looked for, so discarding it gives EINVAL and
    // it stays to be reaped normally.
    if (take(stuck) || take(waiting)) {
      complete(client, 0, 0);
    } else {
      complete(client, -1, EINVAL);
    }
  }
};


gboolean Bed::onIoctl(UMockdevIoctlBase* handler, UMockdevIoctlClient* client) {
  // Held for the whole request, so the unit's methods called from here must not lock again.
  std::lock_guard<std::mutex> lock(mutex);
  for (const std::unique_ptr<Unit>& unit : units) {
    if (unit->handler == handler) return unit->handleIoctl(client);
  }
  umockdev_ioctl_client_complete(client, -1, ENODEV);
  return TRUE;
}

void Bed::onOpened(UMockdevIoctlBase* handler, UMockdevIoctlClient* client) {
  std::lock_guard<std::mutex> lock(mutex);
  for (const std::unique_ptr<Unit>& unit : units) {
    if (unit->handler == handler) unit->onOpened(client);
  }
}

}  // namespace

struct EmulatedAmplifier::Impl : Bed {
  int productId = 0;

  // Valid from setUp() to tearDown(), as removeAddedUnits() leaves this unit in place.
  Unit& first() const { return *units.front(); }

  // Runs `work` on the testbed's thread and waits for it.
  void onLoop(const std::function<void()>& work) {
    // Already on the loop's thread, waiting for the loop would block forever, so the work runs
    // directly.
    if (std::this_thread::get_id() == thread.get_id()) {
      work();
      return;
    }
    // The call lives on this stack frame, which is sound because done.get() below does not return
    // before the work has run. An exception from the work is rethrown there, in the caller's
    // thread.
    struct Call {
      const std::function<void()>* work;
      std::promise<void> done;
    } call{&work, {}};
    std::future<void> done = call.done.get_future();
    // Handed over through an atomic: GLib's own locking is invisible to the
    // thread checker, which would otherwise see the call's fields race.
    std::atomic<Call*> posted;
    posted.store(&call, std::memory_order_release);
    g_main_context_invoke(
        context,
        [](gpointer data) -> gboolean {
          Call* c = static_cast<std::atomic<Call*>*>(data)->load(std::memory_order_acquire);
          try {
            (*c->work)();
            c->done.set_value();
          } catch (...) {
            c->done.set_exception(std::current_exception());
          }
          return G_SOURCE_REMOVE;
        },
        &posted);
    done.get();
  }

  void start(bool plugged) {
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    std::promise<void> ready;
    std::future<void> isReady = ready.get_future();
    thread = std::thread([this, &ready] {
      // This also acquires the context. From here on g_main_context_invoke() queues work for this
      // thread, even before the loop runs, where it could otherwise run it in the caller's thread.
      g_main_context_push_thread_default(context);
      try {
        setUp();
        ready.set_value();
      } catch (...) {
        ready.set_exception(std::current_exception());
        g_main_context_pop_thread_default(context);
        return;
      }
      g_main_loop_run(loop);
      tearDown();
      g_main_context_pop_thread_default(context);
    });
    try {
      isReady.get();
    } catch (...) {
      // A std::thread destroyed while joinable ends the program, so the thread is joined before
      // the error goes on.
      thread.join();
      g_main_loop_unref(loop);
      g_main_context_unref(context);
      throw;
    }
    if (plugged) onLoop([this] { first().doPlug(); });
  }

  void stop() {
    // Quitting from a callback means it happens inside the running loop; a quit made before
    // g_main_loop_run() would have no effect. The thread then tears down before the join returns.
    g_main_context_invoke(
        context,
        [](gpointer data) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(data));
          return G_SOURCE_REMOVE;
        },
        loop);
    thread.join();
    g_main_loop_unref(loop);
    g_main_context_unref(context);
  }

  void setUp() {
    const char* preload = std::getenv("LD_PRELOAD");
    preloaded = preload && std::strstr(preload, "libumockdev-preload");
    // Thrown before the testbed exists, which leaves start() only the thread, loop and context to
    // clean up.
    if (requirePreload && !preloaded)
      throw std::runtime_error("EmulatedAmplifier: not running under umockdev-wrapper");
    testbed = umockdev_testbed_new();
    gchar* dir = umockdev_testbed_get_root_dir(testbed);
    root = dir;
    g_free(dir);
    auto unit = std::make_unique<Unit>(*this, 0, productId);
    std::lock_guard<std::mutex> lock(mutex);
    units.push_back(std::move(unit));
  }

  // Takes the last unit out of the list; a unit's destructor takes the lock itself.
  std::unique_ptr<Unit> takeLast() {
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<Unit> last = std::move(units.back());
    units.pop_back();
    return last;
  }

  // Each unit taken out is destroyed at the end of its statement, with the lock free again, and
  // the units go before the testbed.
  void tearDown() {
    while (!units.empty()) takeLast();
    g_object_unref(testbed);
    testbed = nullptr;
  }
};

EmulatedAmplifier::EmulatedAmplifier(int productId, bool plugged, bool forChildren)
    : impl_(std::make_unique<Impl>()) {
  // Both fields must be set before start(), since setUp() reads them on the new thread.
  impl_->productId = productId;
  impl_->requirePreload = !forChildren;
  impl_->start(plugged);
}

EmulatedAmplifier::~EmulatedAmplifier() { impl_->stop(); }

int EmulatedAmplifier::productId() const { return impl_->productId; }
std::string EmulatedAmplifier::rootDir() const { return impl_->root; }

void EmulatedAmplifier::plug() {
  impl_->onLoop([this] { impl_->first().doPlug(); });
}

void EmulatedAmplifier::unplug() {
  impl_->onLoop([this] { impl_->first().doUnplug(); });
}

bool EmulatedAmplifier::plugged() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->first().present;
}

int EmulatedAmplifier::addUnit(const Memory& memory) {
  int index = 0;
  impl_->onLoop([this, &memory, &index] {
    // With only the first unit there the index is 1, which places the new one on port 1-2 as
    // device 3. The list changes only on this thread, so its size can be read without the lock.
    index = static_cast<int>(impl_->units.size());
    auto unit = std::make_unique<Unit>(*impl_, index, impl_->productId);
    // Stays valid after the move below, which moves the pointer and not the unit.
    Unit& added = *unit;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      added.memory = memory;
      added.ackStyle = impl_->first().ackStyle;
      added.answerDelay = impl_->first().answerDelay;
      impl_->units.push_back(std::move(unit));
    }
    // Plugged only once it is listed and has its memory, so a host that opens it at once is
    // answered properly. doPlug() takes the lock itself, hence the block above.
    added.doPlug();
  });
  return index;
}

EmulatedAmplifier::Memory EmulatedAmplifier::memoryOf(int unit) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // An index outside the list, negative ones included, throws std::out_of_range.
  return impl_->units.at(static_cast<std::size_t>(unit))->memory;
}

void EmulatedAmplifier::removeAddedUnits() {
  impl_->onLoop([this] {
    // Goes from the back, so the indexes of the units still there do not shift, and a later
    // addUnit() starts at 1 again.
    while (impl_->units.size() > 1) {
      impl_->units.back()->doUnplug();
      impl_->takeLast();
    }
  });
}

void EmulatedAmplifier::setMemory(const Memory& memory) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->first().memory = memory;
}

EmulatedAmplifier::Memory EmulatedAmplifier::memory() const { return memoryOf(0); }

void EmulatedAmplifier::failAt(int transfer, Fault fault) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Replaces an earlier fault set for the same number, and is only looked at when a transfer is
  // submitted.
  impl_->first().faults[transfer] = fault;
}

void EmulatedAmplifier::setShortPackets(std::size_t length) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->first().shortLength = length;
}

void EmulatedAmplifier::keepOldMemoryOnWrite() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->first().keepOldMemory = true;
}

void EmulatedAmplifier::storeByteWronglyOnWrite(std::size_t offset) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->first().wrongByte = offset;
}

void EmulatedAmplifier::setAckStyle(AckStyle style) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->first().ackStyle = style;
}

void EmulatedAmplifier::setAnswerDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->first().answerDelay = delay;
}

void EmulatedAmplifier::clearFaults() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Unit& unit = impl_->first();
  // The acknowledgement style and answer delay stay as set, and a transfer already stuck stays
  // stuck.
  unit.faults.clear();
  unit.shortLength = 0;
  unit.keepOldMemory = false;
  unit.wrongByte.reset();
}

EmulatedAmplifier::Counts EmulatedAmplifier::counts() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  // Closes are only found by looking, so without this the count could be out of date.
  impl_->first().noticeClosesLocked();
  return impl_->first().counts;
}

EmulatedAmplifier::Traffic EmulatedAmplifier::traffic() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->first().traffic;
}

void EmulatedAmplifier::resetRecord() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  Unit& unit = impl_->first();
  unit.noticeClosesLocked();
  // A client open now no longer counts when it closes. Otherwise, with the counts back at zero,
  // its close would give one close for no opens. The list of unknown requests is kept.
  for (Unit::Client& client : unit.clients) client.counted = false;
  unit.counts = {};
  unit.traffic = {};
}

bool EmulatedAmplifier::waitUntilClosed(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock<std::mutex> lock(impl_->mutex);
  Unit& unit = impl_->first();
  while (true) {
    unit.noticeClosesLocked();
    // True at once when nothing was opened since the last resetRecord(), even if an older client
    // is still open. As this comes before the deadline check, a zero timeout still looks once.
    if (unit.counts.closes >= unit.counts.opens) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Nothing signals a close: look again shortly.
    impl_->changed.wait_for(lock, std::chrono::milliseconds(2));
  }
}

std::vector<unsigned long> EmulatedAmplifier::unknownRequests() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->first().unknown;
}
