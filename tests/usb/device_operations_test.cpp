// The device operations against the emulated amplifier: what a READ, WRITE or
// PSW does to a unit when the link fails at any transfer, when the unit
// acknowledges but does not store, and which identity a write leaves behind.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "amplifier_environment.h"
#include "history/unit_history.h"
#include "utils/masked_bytes.h"
#include "models/orv_device_dsp.h"
#include "operations/device_operations.h"
#include "models/unit_identity.h"
#include "unit_model_of.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "utils/usb_utils.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fault = EmulatedAmplifier::Fault;
using Memory = EmulatedAmplifier::Memory;

constexpr int kReadTransfers = 22;
constexpr int kWriteTransfers = 23;

UnitModel unitModel() { return unitModelOf(210, kAmplifierProductId); }

// A configuration of the model with a few settings away from the defaults.
OrvDeviceDsp configuration(const UnitModel& unit) {
  OrvDeviceDsp model = *unit.description;
  model.inputs[1].att.value = 7;
  model.slots[3].enable = true;
  model.slots[3].inNum = 1;
  model.slots[3].inIndex = model.slots[3].outIndex = 30;
  return model;
}

// unitImageOf as the amplifier's memory.
Memory unitMemory(const UnitModel& unit, std::int64_t user = 0) {
  const Bytes image = unitImageOf(unit, user);
  Memory memory{};
  std::copy(image.begin(), image.end(), memory.begin());
  return memory;
}

Bytes bytesOf(const Memory& memory) { return Bytes(memory.begin(), memory.end()); }

// Every test runs against a unit of each acknowledgement style: none may pass
// only because the unit's acknowledgements look like ours.
class DeviceOperations : public ::testing::TestWithParam<EmulatedAmplifier::AckStyle> {
 protected:
  void SetUp() override {
    setLogSink([](const std::string&) {});
    amplifier().clearFaults();
    amplifier().setAckStyle(GetParam());
    amplifier().plug();
    ASSERT_TRUE(waitForEnumeration(true));
    orvDeviceUsbListClear();
    orvDeviceUsbListAdd({"DSP 5E USB", kOrvUsbVendorId, kAmplifierProductId, true});
    amplifier().setMemory(unitMemory(unit));
  }
  void TearDown() override {
    ASSERT_TRUE(amplifier().waitUntilClosed());
    setLogSink({});
  }

  // Puts the amplifier back after a removal, once the removal has really happened
  // (it completes asynchronously; plugging before it would be a no-op).
  void replug() {
    amplifier().clearFaults();
    ASSERT_TRUE(waitForEnumeration(false));
    amplifier().plug();
    ASSERT_TRUE(waitForEnumeration(true));
  }

  UnitModel unit = unitModel();
  // A silent transfer is given up after 300 ms here, not the product's second:
  // the tests that silence each transfer in turn wait that out 23 times.
  UsbUnitLink link{kAmplifierProductId, UsbUnitChoice{std::nullopt, std::nullopt, std::chrono::milliseconds(300)}};
};

bool isLinkFailure(OperationResult result) {
  static const std::set<OperationResult> kinds{OperationResult::stoppedAnswering, OperationResult::shortPacket,
                                               OperationResult::notConfirmed, OperationResult::notVerified,
                                               OperationResult::notAttached};
  return kinds.count(result) > 0;
}

// A fault at any transfer of a read: a failure, and no image to decode or check.
TEST_P(DeviceOperations, AReadFailsAtEveryTransferAndLeavesNothingToDecode) {
  const Memory before = amplifier().memory();
  for (const Fault fault : {Fault::stall, Fault::noAnswer, Fault::removal}) {
    for (int transfer = 1; transfer <= kReadTransfers; ++transfer) {
      SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at transfer " + std::to_string(transfer));
      amplifier().failAt(transfer, fault);
      ReadOperation read(unit);
      const OperationOutcome outcome = read.readUnit(link);
      EXPECT_TRUE(isLinkFailure(outcome.result)) << outcome.detail;
      EXPECT_TRUE(read.unitImage().empty());
      EXPECT_FALSE(read.finish(std::nullopt).ok());
      EXPECT_EQ(amplifier().memory(), before);
      if (fault == Fault::removal) replug();
      amplifier().clearFaults();
    }
  }
  amplifier().setShortPackets(63);
  ReadOperation shortRead(unit);
  EXPECT_EQ(shortRead.readUnit(link).result, OperationResult::shortPacket);
  EXPECT_TRUE(shortRead.unitImage().empty());
}

// A fault at any transfer of a write (and of the read-back that follows it):
// never "done", and the unit either kept its memory or the outcome says the
// write is not confirmed or not verified.
TEST_P(DeviceOperations, AWriteFailsAtEveryTransferAndNeverClaimsSuccess) {
  const Memory before = amplifier().memory();
  for (const Fault fault : {Fault::stall, Fault::noAnswer, Fault::removal}) {
    for (int transfer = 1; transfer <= kWriteTransfers; ++transfer) {
      SCOPED_TRACE("fault " + std::to_string(static_cast<int>(fault)) + " at transfer " + std::to_string(transfer));
      amplifier().setMemory(before);
      WriteOperation write(unit, configuration(unit));
      ASSERT_TRUE(write.prepare().ok());
      ASSERT_TRUE(write.readUnit(link).ok());
      amplifier().failAt(transfer, fault);
      const OperationOutcome outcome = write.finish(link, std::nullopt);
      EXPECT_TRUE(isLinkFailure(outcome.result)) << outcome.detail;
      const bool untouched = amplifier().memory() == before;
      const bool reported =
          outcome.result == OperationResult::notConfirmed || outcome.result == OperationResult::notVerified;
      EXPECT_TRUE(untouched || reported) << outcome.detail;
      EXPECT_TRUE(write.written().empty());
      if (fault == Fault::removal) replug();
      amplifier().clearFaults();
    }
  }
}

TEST_P(DeviceOperations, AUnitThatDoesNotStoreTheWriteIsReportedAsNotVerified) {
  const Memory before = amplifier().memory();
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string differing;  // a setting the outcome must name
  };
  const std::size_t slotByte = static_cast<std::size_t>(unit.layout.css.inputFreq[0] + 3 * unit.layout.css.nbytes);
  const auto storesWrongly = [](std::int64_t offset) {
    return [offset] { amplifier().storeByteWronglyOnWrite(static_cast<std::size_t>(offset)); };
  };
  const Case cases[] = {
      {"acknowledges but keeps its old memory", [] { amplifier().keepOldMemoryOnWrite(); }, "Filter 4"},
      {"stores one byte wrongly", storesWrongly(static_cast<std::int64_t>(slotByte)), "Filter 4"},
      // Identity bytes are checked too: a password stored wrongly would lock
      // the unit under a password nobody knows.
      {"stores the user password wrongly", storesWrongly(unit.layout.pswUser[0]), "PSW"},
      {"stores the global password wrongly", storesWrongly(unit.layout.pswGlobal[1]), "PSW (global)"},
      {"stores the serial number wrongly", storesWrongly(unit.layout.serialNbr[0]), "SERIAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    amplifier().clearFaults();
    amplifier().setMemory(before);
    WriteOperation write(unit, configuration(unit));
    ASSERT_TRUE(write.prepare().ok());
    ASSERT_TRUE(write.readUnit(link).ok());
    c.spoil();
    const OperationOutcome outcome = write.finish(link, std::nullopt);
    EXPECT_EQ(outcome.result, OperationResult::notVerified);
    // Settings in words ("Filter 4 input UHF E42 → OFF"), identity bytes by name ("PSW").
    const auto named = std::find_if(outcome.differing.begin(), outcome.differing.end(), [&](const std::string& line) {
      return line == c.differing || line.rfind(c.differing + " ", 0) == 0;
    });
    EXPECT_NE(named, outcome.differing.end()) << outcomeText(outcome, unit.name);
    EXPECT_NE(outcomeText(outcome, unit.name).find("Before going on, READ to see what it holds."), std::string::npos)
        << outcomeText(outcome, unit.name);
  }
}

// A file from unit A written to unit B: B keeps who it is, takes A's settings.
// B's own configuration written back leaves B exactly as it was.
TEST_P(DeviceOperations, AWriteKeepsTheUnitsIdentity) {
  const Memory unitB = amplifier().memory();
  OrvDeviceDsp fromA = configuration(unit);
  fromA.info = {"Info", 0, 0, 777, "ORV-UNIT-A-999999999", 555, 77};

  WriteOperation write(unit, fromA);
  ASSERT_TRUE(write.prepare().ok());
  ASSERT_TRUE(write.readUnit(link).ok());
  ASSERT_TRUE(write.finish(link, std::nullopt).ok());

  const Bytes after = bytesOf(amplifier().memory());
  for (const std::size_t offset : identityOffsets(unit.layout, after.size())) {
    EXPECT_EQ(after[offset], unitB[offset]) << "identity byte " << offset;
  }
  OrvDeviceDsp shown = *unit.description;
  shown.fromBufferToDevice(after, unit.layout, unit.plans->getPlan(0));
  EXPECT_EQ(shown.info.serial, 1234);
  EXPECT_EQ(shown.info.hw, 12);
  EXPECT_EQ(shown.info.psw_usr, 0);
  EXPECT_EQ(shown.inputs[1].att.value, 7);
  EXPECT_TRUE(shown.slots[3].enable);

  // Its own configuration back: not one byte changes.
  amplifier().setMemory(unitB);
  OrvDeviceDsp own = *unit.description;
  own.fromBufferToDevice(bytesOf(unitB), unit.layout, unit.plans->getPlan(0));
  WriteOperation writeBack(unit, own);
  ASSERT_TRUE(writeBack.prepare().ok());
  ASSERT_TRUE(writeBack.readUnit(link).ok());
  ASSERT_TRUE(writeBack.finish(link, std::nullopt).ok());
  EXPECT_EQ(amplifier().memory(), unitB);
}

// PSW stores the new password; a WRITE of a configuration that still holds the
// old one (0) then needs the new password and keeps it.
TEST_P(DeviceOperations, PasswordThenWriteKeepsTheLock) {
  PasswordOperation psw(unit);
  ASSERT_TRUE(psw.readUnit(link).ok());
  EXPECT_FALSE(psw.locked());
  ASSERT_TRUE(psw.finish(link, std::nullopt, 123).ok());
  EXPECT_EQ(unit.layout.getUserPsw(bytesOf(amplifier().memory())), 123);

  const Memory locked = amplifier().memory();
  WriteOperation write(unit, configuration(unit));  // psw_usr 0, as a model shown before the PSW
  ASSERT_TRUE(write.prepare().ok());
  ASSERT_TRUE(write.readUnit(link).ok());
  EXPECT_TRUE(write.locked());
  EXPECT_EQ(write.finish(link, std::nullopt).result, OperationResult::wrongPassword);
  EXPECT_EQ(write.finish(link, 124).result, OperationResult::wrongPassword);  // a near miss
  EXPECT_EQ(write.finish(link, 0).result, OperationResult::wrongPassword);    // "no lock" opens nothing
  EXPECT_EQ(amplifier().memory(), locked);
  ASSERT_TRUE(write.finish(link, 321).ok());  // the global password opens it too
  EXPECT_EQ(unit.layout.getUserPsw(bytesOf(amplifier().memory())), 123);

  ReadOperation read(unit);
  ASSERT_TRUE(read.readUnit(link).ok());
  EXPECT_EQ(read.finish(7).result, OperationResult::wrongPassword);
  EXPECT_TRUE(read.finish(123).ok());
}

// A WRITE keeps what the unit held and, once verified, what it left; one
// that fails keeps only what it found. A kept "as found" written back brings
// the old configuration back on the unit.
TEST_P(DeviceOperations, AWriteKeepsTheUnitsHistory) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("unit_history_" + std::to_string(::getpid()) + "_" + std::to_string(static_cast<int>(GetParam())));
  std::filesystem::remove_all(root);
  const auto history = std::make_shared<UnitHistory>(root);
  const Memory before = amplifier().memory();

  WriteOperation write(unit, configuration(unit));
  write.keepHistoryIn(history);
  ASSERT_TRUE(write.prepare().ok());
  ASSERT_TRUE(write.readUnit(link).ok());
  ASSERT_TRUE(write.finish(link, std::nullopt).ok());
  EXPECT_EQ(write.historyNotKept(), std::nullopt);
  std::vector<HistoryEntry> kept = history->entries(kAmplifierProductId, 1234, unit.layout.imageSize()).entries;
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].kind, HistoryKind::left);
  EXPECT_EQ(kept[1].kind, HistoryKind::found);
  EXPECT_EQ(kept[1].path.parent_path().filename(), std::to_string(kAmplifierProductId) + "-1234");

  OrvDeviceDsp other = configuration(unit);
  other.inputs[1].att.value = 3;
  WriteOperation failing(unit, other);
  failing.keepHistoryIn(history);
  ASSERT_TRUE(failing.prepare().ok());
  ASSERT_TRUE(failing.readUnit(link).ok());
  amplifier().keepOldMemoryOnWrite();
  EXPECT_EQ(failing.finish(link, std::nullopt).result, OperationResult::notVerified);
  amplifier().clearFaults();
  kept = history->entries(kAmplifierProductId, 1234, unit.layout.imageSize()).entries;
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].kind, HistoryKind::found);

  // The first "as found", restored: the unit holds its old settings again.
  const Bytes found = kept[2].bytes;
  for (const std::size_t offset : passwordOffsets(unit.layout)) EXPECT_EQ(found.at(offset), 0) << offset;
  OrvDeviceDsp restored = *unit.description;
  restored.fromBufferToDevice(found, unit.layout, unit.plans->getPlan(0));
  WriteOperation restore(unit, restored);
  ASSERT_TRUE(restore.prepare().ok());
  ASSERT_TRUE(restore.readUnit(link).ok());
  ASSERT_TRUE(restore.finish(link, std::nullopt).ok());
  EXPECT_EQ(amplifier().memory(), before);

  // A history that cannot be kept does not stop the write, and is told.
  std::filesystem::remove_all(root);
  std::ofstream(root) << "a file where the data folder should be";
  WriteOperation unkept(unit, configuration(unit));
  unkept.keepHistoryIn(history);
  ASSERT_TRUE(unkept.prepare().ok());
  ASSERT_TRUE(unkept.readUnit(link).ok());
  ASSERT_TRUE(unkept.finish(link, std::nullopt).ok());
  ASSERT_TRUE(unkept.historyNotKept().has_value());
  EXPECT_NE(unkept.historyNotKept()->find(root.string()), std::string::npos) << *unkept.historyNotKept();
  std::filesystem::remove_all(root);
}

// A configuration the model cannot take is refused before the link is touched.
TEST_P(DeviceOperations, ARefusedConfigurationNeverReachesTheLink) {
  OrvDeviceDsp bad = configuration(unit);
  bad.inputs[1].att.value = 300;
  bad.extras.plans.value = 1;  // CCIR 700: its UHF band ends at E48
  bad.slots[0].enable = true;
  bad.slots[0].inIndex = bad.slots[0].outIndex = 48;  // E60
  amplifier().resetRecord();
  WriteOperation write(unit, bad);
  const OperationOutcome outcome = write.prepare();
  EXPECT_EQ(outcome.result, OperationResult::refused);
  const std::string text = outcomeText(outcome, unit.name);
  EXPECT_NE(text.find("UHF ATTEN: 300 (allowed: 0 to 20)"), std::string::npos) << text;
  EXPECT_NE(text.find("Filter 1: E60 is not in CCIR 700"), std::string::npos) << text;
  EXPECT_EQ(amplifier().counts().transfers, 0);
}

INSTANTIATE_TEST_SUITE_P(AckStyles, DeviceOperations,
                         ::testing::Values(EmulatedAmplifier::AckStyle::arbitrary, EmulatedAmplifier::AckStyle::echo),
                         [](const auto& info) {
                           return info.param == EmulatedAmplifier::AckStyle::echo ? std::string("echo")
                                                                                   : std::string("arbitrary");
                         });

}  // namespace
