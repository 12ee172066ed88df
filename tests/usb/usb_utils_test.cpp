// The USB link against the emulated amplifier: real libusb, real usbfs ioctls
// (answered by the emulation), so every test here runs under umockdev-wrapper.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "amplifier_environment.h"
#include "manual_scheduler.h"
#include "models/orv_device.h"
#include "utils/debug_console.h"
#include "utils/usb_hotplug.h"
#include "utils/usb_utils.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fault = EmulatedAmplifier::Fault;
using AckStyle = EmulatedAmplifier::AckStyle;

// The expected texts below spell this ID out as 210 and kProductId + 1 as 211, so a new value
// needs those strings changed too.
constexpr int kProductId = kAmplifierProductId;  // "DSP 5E USB"
// One command OUT, ten rounds of data IN and echo OUT, one final acknowledgement IN: 1 + 10 * 2 +
// 1. Counted from 1, round k receives at transfer 2 + 2k and echoes at 3 + 2k.
constexpr int kReadTransfers = 22;
// The command OUT and its acknowledgement, ten rounds of data OUT and acknowledgement IN, one
// final acknowledgement: 2 + 10 * 2 + 1. Round k sends at transfer 3 + 2k and is acknowledged at 4
// + 2k.
constexpr int kWriteTransfers = 23;

// The values repeat only after 256 bytes, so neighbouring packets differ: offset 0 holds 3, offset
// 64 holds 451 mod 256 = 195.
EmulatedAmplifier::Memory pattern() {
  EmulatedAmplifier::Memory memory{};
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return memory;
}

// Values run from 255 down to 5 and start over, so no byte is zero and the zero padding of a write
// stands out from the data.
Bytes image(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(255 - i % 251);
  return bytes;
}

// Keeps the log lines written during its lifetime. The sink holds a pointer to this object, so the
// destructor takes it out again. Lines pile up over a whole test: a text checked in a loop proves
// something only if no earlier pass logged it too.
struct CapturedLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  CapturedLog() {
    setLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(line);
    });
  }
  ~CapturedLog() { setLogSink({}); }
  int count(LogLevel level, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex);
    // Formatting the expected message the way the logger does makes this a match of the whole
    // line, level and source name included.
    const std::string exact = formatLogLine(level, message, "usb_utils");
    return static_cast<int>(std::count(lines.begin(), lines.end(), exact));
  }
  bool has(LogLevel level, const std::string& message) { return count(level, message) > 0; }
  // The message of the first line that starts with `prefix`, or "".
  std::string find(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& line : lines) {
      const std::size_t at = line.find(prefix);
      // Cuts from the match up to the last colour reset. Without a reset, rfind gives npos and
      // substr simply runs to the end of the line.
      if (at != std::string::npos) return line.substr(at, line.rfind("\x1b[0m") - at);
    }
    return "";
  }
};

// Each test starts from a plugged amplifier holding pattern(), an empty record and one registered
// entry flagged as attached. Tests drive the link through read() and write(), then compare the
// bytes returned, the traffic and counts the amplifier recorded, and the log. The amplifier is
// shared between tests, so SetUp puts back the settings a test may have changed.
class UsbLink : public ::testing::Test {
 protected:
  void SetUp() override {
    amplifier().clearFaults();
    amplifier().setAckStyle(AckStyle::arbitrary);
    amplifier().setAnswerDelay(std::chrono::milliseconds(0));
    amplifier().plug();
    ASSERT_TRUE(waitForEnumeration(true));
    amplifier().setMemory(pattern());
    // Comes after plugging and enumeration, so the absolute transfer and open counts in the tests
    // cover only the test's own exchanges.
    amplifier().resetRecord();
    registerEntry(true);
  }

  void TearDown() override {
    // Whatever happened, every open was closed and every claim released.
    ASSERT_TRUE(amplifier().waitUntilClosed());
    // Taken only after the wait, since a close still on its way would upset the balance. The
    // checks compare counts with each other, so a test that opens nothing passes as well. They
    // cover what happened since the last resetRecord.
    const EmulatedAmplifier::Counts counts = amplifier().counts();
    EXPECT_EQ(counts.closes, counts.opens);
    EXPECT_EQ(counts.releases, counts.claims);
    EXPECT_EQ(counts.claims, counts.opens);
    EXPECT_TRUE(amplifier().unknownRequests().empty());
  }

  // Replaces the whole list with one entry. The flag is stored as given, not looked up, so a test
  // can make it disagree with what is really plugged in.
  static void registerEntry(bool attached) {
    orvDeviceUsbListClear();
    orvDeviceUsbListAdd({"DSP 5E USB", kOrvUsbVendorId, kProductId, attached});
  }

  static Bytes read() { return orvUsbDoSomething(kProductId, usbCmdReadCfg(), {0x00}); }
  // Gives the single byte 1 on success; a failed exchange throws LinkError.
  static Bytes write(const Bytes& data) { return orvUsbDoSomething(kProductId, usbCmdWriteCfg(), data); }

  CapturedLog log;
};

TEST_F(UsbLink, CommandPacketsAreTheTagTheCommandAndZeros) {
  struct Case {
    const OrvUsbCmd& command;
    const OrvUsbPacket& buffer;
    const char* name;
    std::uint8_t code;
    // A callable, so that the exchange runs inside the loop after resetRecord and not while the
    // table is built.
    std::function<Bytes()> run;
  };
  const Case cases[] = {
      {usbCmdReadCfg(), cmdUsbGetCfgBuffer(), "USB_CMD_READCFG", 0x64, [] { return read(); }},
      {usbCmdWriteCfg(), cmdUsbSetCfgBuffer(), "USB_CMD_WRITECFG", 0x65, [] { return write(image(577)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes expected(64, 0x00);
    expected[0] = 0x40;
    expected[1] = c.code;
    EXPECT_EQ(c.command.name, c.name);
    // The image length, not the packet length: 577 bytes fill nine packets of 64 and one byte of a
    // tenth, which is why exchanges have ten rounds.
    EXPECT_EQ(c.command.size, 577);
    EXPECT_EQ(Bytes(c.command.buffer.begin(), c.command.buffer.end()), expected);
    EXPECT_EQ(c.command.buffer, c.buffer);

    amplifier().resetRecord();
    c.run();
    const auto traffic = amplifier().traffic();
    ASSERT_FALSE(traffic.out.empty());
    EXPECT_EQ(traffic.out.front(), expected);  // what went over the wire first
    EXPECT_TRUE(log.has(LogLevel::warning, std::string("[USB COMMAND][") + c.name + "]"));
  }
}

// Whatever the unit puts in its acknowledgements and past the image, a read
// gives the image and echoes every packet.
TEST_F(UsbLink, ReadReturnsTheDeviceBytesAndEchoesEveryPacket) {
  const auto memory = pattern();
  const Bytes expected(memory.begin(), memory.end());
  for (const AckStyle style : {AckStyle::arbitrary, AckStyle::echo}) {
    SCOPED_TRACE(static_cast<int>(style));
    amplifier().setAckStyle(style);
    amplifier().resetRecord();
    const Bytes result = read();
    ASSERT_EQ(result.size(), 640u);
    // Ten packets carry 640 bytes, but only the first 577 are the image. The other 63 are up to
    // the unit, so they are left out of the comparison.
    EXPECT_EQ(Bytes(result.begin(), result.begin() + 577), expected);

    const auto traffic = amplifier().traffic();
    ASSERT_EQ(traffic.in.size(), 11u);   // 10 data packets and the final acknowledgement
    ASSERT_EQ(traffic.out.size(), 11u);  // the command and 10 echoes
    // The first OUT is the command, so the echo of data packet k sits at k + 1.
    for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(traffic.out[k + 1], traffic.in[k]) << "echo of packet " << k;
    EXPECT_EQ(amplifier().counts().transfers, kReadTransfers);
    EXPECT_TRUE(log.has(LogLevel::info, "[FINAL ACK] " + bytesToText(traffic.in.back())));
  }
  const Bytes result = read();

  // A catalogue entry names the device by its device ID.
  EXPECT_EQ(orvUsbDoSomething(OrvDevice("DSP 5E USB", kProductId, OrvDeviceType::DSPUSB), usbCmdReadCfg(), {0}),
            result);
  // The low 16 bits of this ID are 210 again: cutting it down to a USB product ID would reach the
  // real amplifier instead of failing.
  EXPECT_THROW(orvUsbDoSomething(OrvDevice("odd", 0x10000 + kProductId, OrvDeviceType::DSPUSB), usbCmdReadCfg(), {0}),
               LinkError);
}

TEST_F(UsbLink, WriteSendsTenZeroFilledPacketsAndSucceedsOnTheFinalAck) {
  for (const AckStyle style : {AckStyle::arbitrary, AckStyle::echo}) {
    amplifier().setAckStyle(style);
    // Padding needed to reach 640 bytes: 63, 440, 639 and none. 577 has to stay first, because the
    // check after the loops reads the first padding line logged.
    for (std::size_t size : {std::size_t{577}, std::size_t{200}, std::size_t{1}, std::size_t{640}}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, acknowledgement style " + std::to_string(static_cast<int>(style)));
      // Wipes the image left by the previous size, so a match below can't come from an earlier
      // write.
      amplifier().setMemory({});
      amplifier().resetRecord();
      const Bytes data = image(size);

      EXPECT_EQ(write(data), Bytes{1});

      const auto traffic = amplifier().traffic();
      ASSERT_EQ(traffic.out.size(), 11u);
      Bytes sent;
      for (std::size_t k = 1; k < traffic.out.size(); ++k) {
        EXPECT_EQ(traffic.out[k].size(), 64u);
        sent.insert(sent.end(), traffic.out[k].begin(), traffic.out[k].end());
      }
      Bytes expected = data;
      expected.resize(640, 0x00);
      EXPECT_EQ(sent, expected);
      const auto memory = amplifier().memory();
      // Compares the 577 bytes the memory holds; the rest of the 640 is checked through the
      // packets sent.
      EXPECT_TRUE(std::equal(memory.begin(), memory.end(), expected.begin()));
      EXPECT_EQ(amplifier().counts().transfers, kWriteTransfers);
    }
  }
  EXPECT_TRUE(log.find("Padding bytes: ").starts_with("Padding bytes: 63, padded buffer: \n["));
}

// A unit may take its time, up to the timeout, with every packet it sends.
TEST_F(UsbLink, AUnitThatAnswersLateIsReadAndWritten) {
  // A read waits for 11 packets and a write for 12, so the delays add up to about 990 and 1080 ms
  // while a single transfer sees only 90.
  amplifier().setAnswerDelay(std::chrono::milliseconds(90));
  const Bytes result = read();
  const auto memory = pattern();
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), result.begin()));
  EXPECT_EQ(write(image(577)), Bytes{1});
  const auto stored = amplifier().memory();
  const Bytes written = image(577);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), written.begin()));
  amplifier().setAnswerDelay(std::chrono::milliseconds(0));
}

// The kind of the LinkError an exchange throws; nothing when it does not throw.
template <class Exchange>
std::optional<LinkFailure> failureOf(Exchange exchange) {
  try {
    exchange();
  } catch (const LinkError& error) {
    // Only LinkError is turned into a value; another exception leaves the helper and fails the
    // test. An empty result equals no LinkFailure, so an exchange that wrongly succeeds fails the
    // comparison too.
    return error.kind();
  }
  return std::nullopt;
}

TEST_F(UsbLink, AnImageLongerThan640BytesSendsNothing) {
  // One byte more than ten packets hold. The length is refused before the command goes out, so the
  // unit keeps its old image.
  EXPECT_EQ(failureOf([&] { write(image(641)); }), LinkFailure::other);
  EXPECT_EQ(amplifier().counts().transfers, 0);
  EXPECT_EQ(amplifier().memory(), pattern());
}

TEST_F(UsbLink, WriteDumpsHideThePasswordBytes) {
  Bytes data(577, 0x11);
  data[2] = 0x2A;
  data[65] = 0x2B;
  // The hidden positions are offsets in the image, not in a packet: 65 is byte 1 of the second
  // packet.
  ASSERT_EQ(orvUsbDoSomething(kProductId, usbCmdWriteCfg(), data, {}, UsbUnitChoice{std::nullopt, {{2, 65}}}), Bytes{1});

  // Two plain bytes, one masked and 61 more make the 64; substr(1) drops the opening bracket of
  // the list of 61.
  EXPECT_EQ(log.find("[TX#0]"), "[TX#0] [17, 17, ***, " + std::string(bytesToText(Bytes(61, 0x11))).substr(1));
  EXPECT_TRUE(log.find("[TX#1]").starts_with("[TX#1] [17, ***, 17"));
  // 42 and 43 are the hidden bytes in decimal. The other bytes print as 17 or 0 and the padding
  // count is 63, so neither number can appear by chance.
  EXPECT_EQ(log.find("Padding bytes: ").find("42"), std::string::npos);
  EXPECT_EQ(log.find("Padding bytes: ").find("43"), std::string::npos);
}

// Faults on the way: the link is strict, so each one fails the exchange at
// that transfer with its kind. A timeout costs the full second, so there are few
// here; the device operations' tests go over every transfer.
TEST_F(UsbLink, FaultsDuringAnExchange) {
  struct Case {
    const char* what;
    bool isRead;
    // Counted from 1 over both directions, while the log counts rounds from 0. The third IN of a
    // read is transfer 6 = 2 + 2 * 2, logged as #2; the acknowledgement of write round 3 is
    // transfer 10 = 4 + 2 * 3.
    int transfer;
    Fault fault;
    // A write that fails before its first data packet, at transfer 3, leaves the unit untouched
    // and is stoppedAnswering; from then on the image may be partly stored and it is notConfirmed.
    LinkFailure failure;
    const char* logged;  // an error line that must be there
  };
  // The log isn't emptied between cases, so each needs an error line of its own. The stall at
  // transfer 10 must stay last: the count after the loop belongs to it.
  const Case cases[] = {
      {"read: third IN times out", true, 6, Fault::noAnswer, LinkFailure::stoppedAnswering,
       "[ERRORE txrx #2]: LIBUSB_ERROR_TIMEOUT"},
      {"read: first IN stalls", true, 2, Fault::stall, LinkFailure::stoppedAnswering, "[ERRORE txrx #0]: LIBUSB_ERROR_PIPE"},
      {"read: an echo stalls", true, 5, Fault::stall, LinkFailure::stoppedAnswering, "[ERRORE txrx #1]: LIBUSB_ERROR_PIPE"},
      {"write: command ack times out", false, 2, Fault::noAnswer, LinkFailure::stoppedAnswering,
       "[ACK] LIBUSB_ERROR_TIMEOUT"},
      {"write: final ack times out", false, 23, Fault::noAnswer, LinkFailure::notConfirmed,
       "[FINAL ACK] LIBUSB_ERROR_TIMEOUT"},
      // A failed round ends the write: the unit may hold part of the image.
      {"write: ack of round 3 stalls", false, 10, Fault::stall, LinkFailure::notConfirmed,
       "[ERRORE txrx #3]: LIBUSB_ERROR_PIPE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    amplifier().clearFaults();
    amplifier().setMemory(pattern());
    amplifier().resetRecord();
    amplifier().failAt(c.transfer, c.fault);

    EXPECT_EQ(failureOf([&] { c.isRead ? read() : write(image(577)); }), c.failure);
    EXPECT_TRUE(log.has(LogLevel::error, c.logged));
    // The handle has to be closed before the counts are read and before the next case resets them.
    ASSERT_TRUE(amplifier().waitUntilClosed());
    EXPECT_EQ(amplifier().counts().releases, 1);
    EXPECT_EQ(amplifier().counts().closes, 1);
  }
  // The stalled write round was the last transfer: nothing followed it.
  EXPECT_EQ(amplifier().counts().transfers, 10);
}

TEST_F(UsbLink, AReadWhoseFinalAckFailsFailsTheCall) {
  amplifier().failAt(kReadTransfers, Fault::stall);
  // All ten data packets have arrived by now, yet the call throws instead of handing them out.
  EXPECT_EQ(failureOf([&] { read(); }), LinkFailure::stoppedAnswering);
  EXPECT_TRUE(log.has(LogLevel::error, "[FINAL ACK] LIBUSB_ERROR_PIPE"));
}

TEST_F(UsbLink, AShortPacketEndsTheRead) {
  amplifier().setShortPackets(10);
  EXPECT_EQ(failureOf([&] { read(); }), LinkFailure::shortPacket);
  // The first data packet was short: nothing after it.
  EXPECT_EQ(amplifier().counts().transfers, 2);
  EXPECT_TRUE(log.has(LogLevel::error, "[ERRORE txrx #0]: short packet: 10 of 64 bytes"));
}

TEST_F(UsbLink, AnEntryWhoseFlagIsFalseIsNeverOpened) {
  // The amplifier stays plugged in, so only the flag can stop the exchange. It is checked before
  // the device is touched, which leaves every count at zero.
  registerEntry(false);
  EXPECT_EQ(failureOf([&] { read(); }), LinkFailure::notAttached);
  EXPECT_EQ(failureOf([&] { write(image(577)); }), LinkFailure::notAttached);
  EXPECT_EQ(log.count(LogLevel::error, "[NO PERMISSION]"), 2);
  EXPECT_EQ(amplifier().counts(), EmulatedAmplifier::Counts{});
}

TEST_F(UsbLink, AnUnknownCommandGivesAnEmptyResult) {
  // Packet and size are those of the read command, so the name alone decides what is run. An
  // unknown one gives an empty result instead of an exception.
  const OrvUsbCmd other{"USB_CMD_OTHER", cmdUsbGetCfgBuffer(), 577};
  EXPECT_TRUE(orvUsbDoSomething(kProductId, other, {0}).empty());
  EXPECT_TRUE(log.has(LogLevel::error, "Command USB_CMD_OTHER not handled"));
  EXPECT_EQ(amplifier().counts().transfers, 0);
}

TEST_F(UsbLink, NoEntryOrNoDeviceFailsTheCallWithoutOpening) {
  // No registered entry with that ID.
  try {
    orvUsbDoSomething(kProductId + 1, usbCmdReadCfg(), {0});
    ADD_FAILURE() << "no error";
  } catch (const LinkError& error) {
    EXPECT_NE(std::string(error.what()).find("211"), std::string::npos) << error.what();
  }
  // Registered and flagged, but the device went away since.
  amplifier().unplug();
  // The entry still says attached, so read() passes the flag check and must find out from the
  // enumeration that the device is gone.
  ASSERT_TRUE(waitForEnumeration(false));
  try {
    read();
    ADD_FAILURE() << "no error";
  } catch (const LinkError& error) {
    EXPECT_NE(std::string(error.what()).find("not connected"), std::string::npos) << error.what();
  }
  EXPECT_EQ(amplifier().counts().opens, 0);
  EXPECT_FALSE(orvUsbCheckIfAttachedFromPidVid(kProductId));
  // 1240 is the vendor ID 0x04D8 in decimal.
  EXPECT_TRUE(log.has(LogLevel::error, "[CHECK] device [vid=1240 pid=210] is detached!"));
}

TEST_F(UsbLink, RemovalDuringAnExchangeFailsCleanly) {
  // The cable comes out on the third IN of a read: two rounds made it.
  amplifier().failAt(6, Fault::removal);
  EXPECT_EQ(failureOf([&] { read(); }), LinkFailure::stoppedAnswering);
  EXPECT_TRUE(log.has(LogLevel::error, "[ERRORE txrx #2]: LIBUSB_ERROR_NO_DEVICE"));
  EXPECT_TRUE(log.has(LogLevel::error, "[RELEASE] interface 0: LIBUSB_ERROR_NO_DEVICE"));
  ASSERT_TRUE(waitForEnumeration(false));

  // A write losing the device halfway fails at once, not a second per transfer.
  amplifier().clearFaults();
  amplifier().plug();
  ASSERT_TRUE(waitForEnumeration(true));
  // The acknowledgement of round 2: three data packets have gone out by then, hence notConfirmed
  // and not stoppedAnswering.
  amplifier().failAt(8, Fault::removal);
  // Started after the new enumeration, so only the write is timed. The 900 ms limit lies under the
  // second a timeout costs: waiting out even one would break it.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf([&] { write(image(577)); }), LinkFailure::notConfirmed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  EXPECT_TRUE(log.has(LogLevel::error, "[ERRORE txrx #2]: LIBUSB_ERROR_NO_DEVICE"));
}

TEST_F(UsbLink, AttachChecksFollowTheLatestEnumeration) {
  EXPECT_TRUE(orvUsbCheckIfAttachedFromPidVid(kProductId));
  EXPECT_TRUE(log.has(LogLevel::success, "[CHECK] device [vid=1240 pid=210] is attached!"));
  EXPECT_FALSE(orvUsbCheckIfAttachedFromPidVid(kProductId + 1));
  // The flag passed in is the opposite of the truth here and in the 211 check below; the answer
  // has to come from the enumeration.
  EXPECT_TRUE(orvUsbCheckIfAttached({"DSP 5E USB", kOrvUsbVendorId, kProductId, false}));
  EXPECT_TRUE(log.has(LogLevel::success, "[CHECK] device [DSP 5E USB][210] is attached!"));
  EXPECT_FALSE(orvUsbCheckIfAttached({"DSP 3E USB", kOrvUsbVendorId, 211, true}));
  EXPECT_TRUE(log.has(LogLevel::error, "[CHECK] device [DSP 3E USB][211] is detached!"));

  const auto list = usbDeviceList();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front(), (UsbDeviceInfo{"2", kOrvUsbVendorId, kProductId, 1, "1-1"}));
}

// Hot-plug.

TEST_F(UsbLink, TwoIdenticalNotificationsCauseOneRefresh) {
  ManualScheduler scheduler;
  // Polling with a long interval: no real notification interferes here.
  UsbHotplugService service(scheduler, {true, std::chrono::hours(1)});
  int refreshes = 0;
  service.subscribe([&](const HotplugNotification& notification) {
    orvUsbHotplugReaction(notification);
    ++refreshes;
  });
  orvDeviceUsbListClear();
  // Both flags start out wrong, 210 being plugged in and 211 absent, so one refresh must flip
  // both.
  orvDeviceUsbListAdd({"DSP 5E USB", kOrvUsbVendorId, kProductId, false});
  orvDeviceUsbListAdd({"DSP 3E USB", kOrvUsbVendorId, 211, true});

  service.notify({258, HotplugKind::arrived});
  service.notify({258, HotplugKind::arrived});
  // Notifications are handled only when the scheduler runs, so the two are already queued together
  // here.
  scheduler.runDue();

  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(log.count(LogLevel::success, "USB event: arrival"), 1);
  const auto entries = orvDeviceUsbList();
  EXPECT_TRUE(entries[0].attached);
  EXPECT_FALSE(entries[1].attached);
  EXPECT_TRUE(log.has(LogLevel::warning, "Testing 210 = true"));
  EXPECT_TRUE(log.has(LogLevel::warning, "Testing 211 = false"));

  // Another kind or another number passes.
  service.notify({258, HotplugKind::left});
  service.notify({259, HotplugKind::left});
  service.notify({259, HotplugKind::left});
  scheduler.runDue();
  EXPECT_EQ(refreshes, 3);
  EXPECT_EQ(log.count(LogLevel::success, "USB event: removal"), 2);
}

// Collects work posted from the service's thread; the test thread runs it.
class QueueScheduler : public Scheduler {
 public:
  void post(Task task) override {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  // The delay is dropped: the task waits only for the test thread to call runNext.
  void postDelayed(std::chrono::milliseconds, Task task) override { post(std::move(task)); }
  Clock::time_point now() const override { return Clock::now(); }
  // Waits for at least one task and runs every queued one; false on timeout.
  bool runNext(std::chrono::milliseconds timeout) {
    std::deque<Task> tasks;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate also covers a task posted before the wait began, whose notification would
      // otherwise be missed.
      if (!posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); })) return false;
      // Tasks are taken out under the lock and run without it, so one that posts again doesn't
      // deadlock; what it posts waits for the next runNext.
      tasks.swap(tasks_);
    }
    for (Task& task : tasks) task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Task> tasks_;
};

TEST_F(UsbLink, UnplugAndPlugRefreshTheFlags) {
  for (bool polling : {false, true}) {
    SCOPED_TRACE(polling ? "polling" : "libusb hot-plug");
    // Declared before the service and so destroyed after it, because the service's thread may post
    // until it is gone.
    QueueScheduler scheduler;
    UsbHotplugService service(scheduler, {polling, std::chrono::milliseconds(20)});
    ASSERT_TRUE(service.running());
    EXPECT_EQ(service.polling(), polling);
    std::vector<HotplugNotification> seen;
    service.subscribe([&](const HotplugNotification& notification) {
      seen.push_back(notification);
      orvUsbHotplugReaction(notification);
    });
    registerEntry(true);

    amplifier().unplug();
    ASSERT_TRUE(scheduler.runNext(std::chrono::seconds(3)));
    ASSERT_EQ(seen.size(), 1u);
    // Both detection ways must report the same number, and the device must come back under it when
    // plugged in again.
    EXPECT_EQ(seen[0], (HotplugNotification{256 + 2, HotplugKind::left}));
    EXPECT_FALSE(orvDeviceUsbList()[0].attached);

    amplifier().plug();
    ASSERT_TRUE(scheduler.runNext(std::chrono::seconds(3)));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], (HotplugNotification{256 + 2, HotplugKind::arrived}));
    EXPECT_TRUE(orvDeviceUsbList()[0].attached);
    // Nothing registers the entry again after the unplug, so this read works only because the
    // reaction set the flag back.
    EXPECT_EQ(read().size(), 640u);
  }
}

}  // namespace
