// READ, WRITE and PSW over the NFC link, directly and through the bridge,
// with a device that answers at once and one that answers late (a tag left on
// a desktop reader still holds the tool's request meanwhile): the same rules
// as over USB, and what only NFC can do wrong.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "models/orv_device_dsp.h"
#include "operations/device_operations.h"
#include "operations/nfc_unit_link.h"
#include "scripted_nfc_peer.h"
#include "unit_model_of.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

struct LinkCase {
  const char* name;
  int deviceId;       // 101 direct, 120 behind the bridge, 103 a passive tag
  int answerAfterReads;
};

OrvDeviceDsp decoded(const UnitModel& unit, const Bytes& image) {
  OrvDeviceDsp model = *unit.description;
  model.fromBufferToDevice(image, unit.layout, unit.plans->getPlan(0));
  return model;
}

class NfcOperations : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    setLogSink([this](const std::string& line) { log += line + "\n"; });
    target.timing = {20ms, 5ms, 400ms};
    freshUnit();
  }
  void TearDown() override { setLogSink({}); }

  bool throughBridge() const { return GetParam().deviceId == 120; }
  bool passiveTag() const { return GetParam().deviceId == 103; }

  // A unit on the reader as the case's link has it, answering after the case's delay.
  void freshUnit() {
    peerHolder = std::make_unique<ScriptedNfcPeer>(throughBridge() ? 99 : GetParam().deviceId,
                                                   static_cast<int>(unit.layout.end));
    if (throughBridge()) {
      peer().actAsBridge();
      peer().setAttachedDevice(GetParam().deviceId);
    }
    if (passiveTag()) peer().actAsPassiveTag();
    peer().setImage(unitImageOf(unit));
    peer().answerAfterReads(GetParam().answerAfterReads);
    channel = peer().openChannel("");
    stop = false;
  }
  ScriptedNfcPeer& peer() { return *peerHolder; }

  // A fresh link, as each operation of the screen or the CLI gets one.
  NfcUnitLink link() { return NfcUnitLink(*channel, target, stop); }

  UnitModel unit = unitModelOf(GetParam().deviceId);
  std::unique_ptr<ScriptedNfcPeer> peerHolder;
  std::unique_ptr<NfcTagChannel> channel;
  NfcTarget target = nfcTargetOf(*unit.description, unit.layout, 1);
  std::atomic<bool> stop{false};
  std::string log;
};

TEST_P(NfcOperations, AWriteKeepsTheUnitsIdentityAndIsVerified) {
  const Bytes before = peer().image();
  OrvDeviceDsp fromA = decoded(unit, before);
  fromA.info = {"Info", 0, 0, 777, "ORV-UNIT-A-999999999", 555, 77};
  fromA.inputs[1].att.value = 7;

  NfcUnitLink nfc = link();
  WriteOperation write(unit, fromA);
  ASSERT_TRUE(write.prepare().ok());
  ASSERT_TRUE(write.readUnit(nfc).ok());
  const OperationOutcome outcome = write.finish(nfc, std::nullopt);
  ASSERT_TRUE(outcome.ok()) << outcome.detail;
  EXPECT_EQ(write.written(), peer().image());

  const OrvDeviceDsp after = decoded(unit, peer().image());
  EXPECT_EQ(after.info.serial, 1234);
  EXPECT_EQ(after.info.barcode, decoded(unit, before).info.barcode);
  EXPECT_EQ(after.info.psw_gbl, 321);
  EXPECT_EQ(after.info.hw, 12);
  EXPECT_EQ(after.inputs[1].att.value, 7);
  // No password byte of the unit in the log, in any exchange.
  EXPECT_EQ(log.find("321"), std::string::npos);

  NfcUnitLink again = link();
  ReadOperation read(unit);
  ASSERT_TRUE(read.readUnit(again).ok());
  EXPECT_EQ(read.unitImage(), peer().image());
}

TEST_P(NfcOperations, ALockedUnitNeedsItsPasswordAndPswIsVerified) {
  peer().setImage(unitImageOf(unit, 0x0102));
  const Bytes locked = peer().image();
  NfcUnitLink nfc = link();
  WriteOperation write(unit, decoded(unit, locked));
  ASSERT_TRUE(write.prepare().ok());
  ASSERT_TRUE(write.readUnit(nfc).ok());
  EXPECT_TRUE(write.locked());
  EXPECT_EQ(write.finish(nfc, 7).result, OperationResult::wrongPassword);
  EXPECT_TRUE(peer().writes().empty());
  ASSERT_TRUE(write.finish(nfc, 321).ok());

  NfcUnitLink second = link();
  PasswordOperation psw(unit);
  ASSERT_TRUE(psw.readUnit(second).ok());
  const OperationOutcome set = psw.finish(second, 0x0102, 456);
  ASSERT_TRUE(set.ok()) << set.detail;
  EXPECT_EQ(peer().password(), 456);
  // The password frame, not an image (a passive tag takes the image).
  EXPECT_EQ(peer().writes().back().size(), passiveTag() ? unit.layout.imageSize() : 20u);
}

// Every way a write can go wrong ends in a failure that says the unit may
// hold either configuration, never in "done".
TEST_P(NfcOperations, AWriteThatIsNotStoredOrNotAnsweredIsNeverDone) {
  struct Case {
    const char* what;
    std::function<void(ScriptedNfcPeer&)> spoil;
    bool framesOnly;  // a passive tag has no device to answer
  };
  const Case cases[] = {
      {"answers done but keeps its old image", [](ScriptedNfcPeer& p) { p.forgetWrites(); }, false},
      {"never answers", [](ScriptedNfcPeer& p) { p.answerAfterReads(-1); }, true},
      {"refuses the frame", [](ScriptedNfcPeer& p) { p.setAnswerDirection(kNfcDirectionNotForMe); p.forgetWrites(); },
       true},
      {"tag taken away after the write", [](ScriptedNfcPeer& p) { p.stopAnswering(p.readCounts().size()); }, false},
      {"tag refuses the write", [](ScriptedNfcPeer& p) { p.refuseWrites(); }, false},
  };
  OrvDeviceDsp changed = decoded(unit, peer().image());
  changed.inputs[1].att.value = 9;
  for (const Case& c : cases) {
    if (c.framesOnly && passiveTag()) continue;
    SCOPED_TRACE(c.what);
    freshUnit();
    NfcUnitLink nfc = link();
    WriteOperation write(unit, changed);
    ASSERT_TRUE(write.prepare().ok());
    ASSERT_TRUE(write.readUnit(nfc).ok());
    c.spoil(peer());
    const OperationOutcome outcome = write.finish(nfc, std::nullopt);
    EXPECT_TRUE(outcome.result == OperationResult::notConfirmed || outcome.result == OperationResult::notVerified)
        << outcome.detail;
    EXPECT_NE(outcomeText(outcome, unit.name).find("READ"), std::string::npos);
    // The READ advised while the tag still holds the request waits for the
    // device, then says it has not answered yet (the frame is not damaged).
    if (std::string(c.what) == "never answers") {
      NfcUnitLink again = link();
      ReadOperation read(unit);
      const OperationOutcome unread = read.readUnit(again);
      EXPECT_EQ(unread.result, OperationResult::notAnsweredYet) << unread.detail;
      EXPECT_NE(outcomeText(unread, unit.name).find("has not answered yet"), std::string::npos);
    }
  }
}

// What a unit's frame header announces as its length is its own: a READ
// takes the frame either way. After a write only a frame announcing the whole
// image can be the unit's, so a unit that announces something else is never
// reported written and verified (it may be, without being so).
TEST_P(NfcOperations, WhatTheFrameAnnouncesIsTheUnitsOwn) {
  if (passiveTag()) GTEST_SKIP() << "a passive tag carries no frame";
  for (const int announced : {0, 16, static_cast<int>(unit.layout.end) + 3}) {
    SCOPED_TRACE("announced " + std::to_string(announced));
    freshUnit();
    peer().announcePayload(announced);
    NfcUnitLink reader = link();
    ReadOperation read(unit);
    ASSERT_TRUE(read.readUnit(reader).ok());
    EXPECT_EQ(read.unitImage(), peer().image());

    OrvDeviceDsp changed = decoded(unit, peer().image());
    changed.inputs[1].att.value = 9;
    NfcUnitLink writer = link();
    WriteOperation write(unit, changed);
    ASSERT_TRUE(write.prepare().ok());
    ASSERT_TRUE(write.readUnit(writer).ok());
    const OperationOutcome outcome = write.finish(writer, std::nullopt);
    if (announced == static_cast<int>(unit.layout.end) + 3) {
      EXPECT_TRUE(outcome.ok()) << outcome.detail;
    } else {
      EXPECT_EQ(outcome.result, OperationResult::notVerified) << outcome.detail;
    }
  }
}

// What NFC adds: another device on the reader, a damaged frame, a cancel.
// None of them sends anything to the unit.
TEST_P(NfcOperations, AnAnswerThatIsNotTheUnitsSendsNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    OperationResult result;
    bool framesOnly;  // a passive tag carries no frame
  };
  const Case cases[] = {
      {"another device", [this] { throughBridge() ? peer().setAttachedDevice(55) : peer().answerAs(55); },
       OperationResult::wrongDevice, true},
      {"a damaged image CRC", [this] { peer().corruptFrameCrc(); }, OperationResult::badAnswer, true},
      {"a frame cut short", [this] { peer().truncateFrameTo(200); }, OperationResult::badAnswer, true},
      {"a tag that does not answer", [this] { peer().stopAnswering(); }, OperationResult::tagLost, false},
      {"a cancel", [this] { stop = true; }, OperationResult::cancelled, false},
  };
  for (const Case& c : cases) {
    if (c.framesOnly && passiveTag()) continue;
    SCOPED_TRACE(c.what);
    freshUnit();
    c.arrange();
    NfcUnitLink nfc = link();
    WriteOperation write(unit, decoded(unit, peer().image()));
    ASSERT_TRUE(write.prepare().ok());
    const OperationOutcome outcome = write.readUnit(nfc);
    EXPECT_EQ(outcome.result, c.result) << outcome.detail;
    EXPECT_TRUE(peer().writes().empty());
    if (c.result == OperationResult::wrongDevice) {
      EXPECT_EQ(outcome.foundDevice, 55);
      EXPECT_NE(outcomeText(outcome, unit.name).find("(ID 55)"), std::string::npos) << outcomeText(outcome, unit.name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Links, NfcOperations,
                         ::testing::Values(LinkCase{"DirectAtOnce", 101, 0}, LinkCase{"DirectLate", 101, 4},
                                           LinkCase{"BridgeAtOnce", 120, 0}, LinkCase{"BridgeLate", 120, 4},
                                           LinkCase{"PassiveTag", 103, 0}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
