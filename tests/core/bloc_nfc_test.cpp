#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "global_var.h"
#include "manual_scheduler.h"
#include "nfc_controller_setup.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "platform/asset_store.h"
#include "screen/nfc/bloc_nfc.h"
#include "scripted_nfc_peer.h"
#include "utils/crc16.h"
#include "utils/custom_bloc_observer.h"
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"

namespace {

using namespace std::chrono_literals;

constexpr int kEnd = 576;            // layout end: images of 577 bytes
constexpr int kPayload = kEnd + 3;   // payloadLenght of writecfgHeader
constexpr std::size_t kFrame = kPayload + 16;

const std::map<int, std::string> kNames{
    {55, "DSP 55"}, {550, "DSP 55 NL"}, {101, "DSP 101"}, {12, "TRQ 12"}, {1010, "DSP 101 NL"}};

std::optional<std::string> lookupName(int id) {
  const auto found = kNames.find(id);
  if (found == kNames.end()) return std::nullopt;
  return found->second;
}

// A controller of its own on a tag a case scripted first, with what it emitted.
struct OwnController {
  explicit OwnController(ScriptedNfcPeer& tag) : bloc(clock, tag, lookupName) {
    bloc.listen([this](const NfcState& s) { got.push_back(describe(s)); });
  }
  ManualScheduler clock;
  NfcBloc bloc;
  std::vector<std::string> got;
};

NfcBytes newImage() {
  NfcBytes image(kEnd + 1);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 13 + 5) & 0xFF);
  image[22] = 0;  // unlocked
  image[23] = 0;
  return image;
}

// A device 55 behind a scripted tag, and a controller talking to it.
class NfcBlocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startAsTheScreenDoes(bloc, kEnd);
    bloc.listen([this](const NfcState& state) { seen.push_back(describe(state)); states.push_back(state); });
  }

  template <class S>
  const S& lastAs() {
    EXPECT_FALSE(states.empty());
    const S* state = std::get_if<S>(&states.back());
    if (!state) {
      ADD_FAILURE() << "last state is " << (seen.empty() ? "none" : seen.back());
      static const S empty{};
      return empty;
    }
    return *state;
  }

  void readDirect(int deviceId = 55, bool supportNewLib = false, int fwMin = 20) {
    bloc.add(NfcEvent_ReadDirect{deviceId, false, supportNewLib, fwMin});
  }

  UsbFlavourInEnglish flavour;
  ScriptedNfcPeer peer{55, kEnd};
  ManualScheduler scheduler;
  NfcBloc bloc{scheduler, peer, lookupName};
  std::vector<std::string> seen;
  std::vector<NfcState> states;
};

using Seq = std::vector<std::string>;
const std::string kReading = "NfcState_OpInProgress(text: READING device)";
const std::string kWriting = "NfcState_OpInProgress(text: WRITING device)";

}  // namespace

// ---- Direct read --------------------------------------------------------------

TEST_F(NfcBlocTest, DirectReadDeliversTheWholeFrame) {
  readDirect();
  EXPECT_EQ(seen, Seq{kReading});
  EXPECT_EQ(peer.waitingTexts(), std::vector<std::string>{"READING DEVICE"});
  ASSERT_TRUE(peer.present());
  EXPECT_EQ(seen, (Seq{kReading, "NfcState_ReadedContent(frame: [595 bytes])"}));
  EXPECT_EQ(lastAs<NfcState_ReadedContent>().frame, peer.configFrame());
  EXPECT_EQ(peer.readCounts(), std::vector<std::size_t>{kFrame});
  EXPECT_EQ(peer.stops(), (std::vector<ScriptedNfcPeer::Stop>{{"READ OP COMPLETED", false}}));
  EXPECT_FALSE(peer.tagHeld());

  bloc.add(NfcEvent_GoToIdle{});
  EXPECT_EQ(seen.back(), "NfcState_Idle");
}

TEST_F(NfcBlocTest, DirectReadAcceptsDirectionDoneOrOneOnly) {
  const std::vector<std::pair<int, std::string>> cases{{0xAA, "NfcState_ReadedContent(frame: [595 bytes])"},
                                                       {1, "NfcState_ReadedContent(frame: [595 bytes])"},
                                                       {2, "NfcState_PreviousOpError"},
                                                       {0xBB, "NfcState_PreviousOpError"}};
  for (const auto& [direction, expected] : cases) {
    peer.setFrameDirection(direction);
    readDirect();
    ASSERT_TRUE(peer.present());
    EXPECT_EQ(seen.back(), expected) << direction;
    bloc.add(NfcEvent_GoToIdle{});
  }
}

TEST_F(NfcBlocTest, DirectReadOfAnotherDeviceNamesWhatWasFound) {
  struct Case {
    int requested;
    int answering;
    NfcState_WrongDevice expected;
  };
  const Case cases[] = {
      {55, 12, {"DSP 55", "TRQ 12", 12}},
      {55, 199, {"DSP 55", "UNKNOWN", 199}},  // no description: still ends
      {55, 200, {"DSP 55", "ORV TRQ (or similar)", 200}},
      {101, 230, {"DSP 101", "ORV DSP (or similar)", 230}},
      {77, 12, {"UNKNOWN", "TRQ 12", 12}},
  };
  for (const Case& c : cases) {
    peer.answerAs(c.answering);
    readDirect(c.requested);
    ASSERT_TRUE(peer.present());
    EXPECT_EQ(lastAs<NfcState_WrongDevice>(), c.expected) << c.requested << " " << c.answering;
    bloc.add(NfcEvent_GoToIdle{});
  }
}

TEST_F(NfcBlocTest, FirmwareLibraryLimits) {
  struct Case {
    bool supportNewLib;
    int deviceFw;
    std::optional<NfcState_WrongDevice> wrong;
  };
  const Case cases[] = {
      {true, 19, NfcState_WrongDevice{"DSP 55 NL", "DSP 55", 55}},
      {true, 20, std::nullopt},
      {true, 21, std::nullopt},
      {false, 19, std::nullopt},
      {false, 20, std::nullopt},
      {false, 21, NfcState_WrongDevice{"DSP 55", "DSP 55 NL", 550}},
  };
  for (const Case& c : cases) {
    peer.setFirmware(c.deviceFw);
    readDirect(55, c.supportNewLib, 20);
    ASSERT_TRUE(peer.present());
    if (c.wrong) {
      EXPECT_EQ(lastAs<NfcState_WrongDevice>(), *c.wrong) << c.supportNewLib << " fw " << c.deviceFw;
    } else {
      EXPECT_TRUE(std::holds_alternative<NfcState_ReadedContent>(states.back()))
          << c.supportNewLib << " fw " << c.deviceFw << ": " << seen.back();
    }
    bloc.add(NfcEvent_GoToIdle{});
  }
}

TEST_F(NfcBlocTest, FrameLengthAndImageCrc) {
  // payloadLenght - 2 bytes pass the length check; such a frame cannot hold
  // the image and its CRC, so the image check turns it down.
  peer.truncateFrameTo(kPayload - 3);
  readDirect();
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Data size is wrong)");
  bloc.add(NfcEvent_GoToIdle{});

  peer.truncateFrameTo(kPayload - 2);
  readDirect();
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CRCerror");
  bloc.add(NfcEvent_GoToIdle{});

  peer.truncateFrameTo(kFrame);
  peer.corruptFrameCrc();
  readDirect();
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CRCerror");
  bloc.add(NfcEvent_GoToIdle{});

  peer.truncateFrameTo(10);  // not even a firmware byte
  readDirect();
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Data size is wrong)");
}

TEST_F(NfcBlocTest, DirectReadFailures) {
  peer.stopAnswering();
  readDirect();
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Error while raw NFC reading)");
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"SOMETHING GONE WRONG", true}));
  bloc.add(NfcEvent_GoToIdle{});

  ScriptedNfcPeer zeroFw(55, kEnd);
  zeroFw.setFirmware(0);
  NfcBloc other(scheduler, zeroFw, lookupName);
  std::vector<std::string> otherSeen;
  other.listen([&](const NfcState& s) { otherSeen.push_back(describe(s)); });
  other.add(NfcEvent_ReadDirect{55, false, false, 20});
  zeroFw.present();
  EXPECT_EQ(otherSeen.back(), "NfcState_UnKwnownError");

  readDirect();
  ASSERT_TRUE(peer.raisePlatformError());
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: OP CANCELED)");
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"Error", true}));
  bloc.add(NfcEvent_GoToIdle{});

  peer.failNextStart();
  readDirect();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: UNKNOWN ERROR)");
}

// ---- Direct write -------------------------------------------------------------

TEST_F(NfcBlocTest, DirectWriteWaitsThreeSecondsForTheAnswer) {
  const NfcBytes image = newImage();
  bloc.add(NfcEvent_WriteDirect{55, image, false, false, 20});
  EXPECT_EQ(seen, Seq{kWriting});
  EXPECT_EQ(peer.waitingTexts(), std::vector<std::string>{"WRITING DEVICE"});
  ASSERT_TRUE(peer.present());

  ASSERT_EQ(peer.writes().size(), 1u);
  const NfcBytes frame = peer.writes()[0];
  EXPECT_EQ(frame.size(), kFrame);
  EXPECT_EQ(frame[1], 55);
  EXPECT_EQ(frame[3], 101);
  EXPECT_EQ(NfcBytes(frame.begin() + 16, frame.end() - 2), image);
  EXPECT_EQ(peer.image(), image);  // the device took it

  // Nothing more until the pause is over; the tag stays with the controller.
  scheduler.advance(2999ms);
  EXPECT_EQ(seen, Seq{kWriting});
  EXPECT_TRUE(peer.tagHeld());
  scheduler.advance(1ms);
  EXPECT_EQ(seen, (Seq{kWriting, "NfcState_WrittenContent(data: [577 bytes])"}));
  EXPECT_EQ(lastAs<NfcState_WrittenContent>().data, image);
  EXPECT_EQ(peer.readCounts(), (std::vector<std::size_t>{kFrame, 16}));
  EXPECT_EQ(peer.stops(),
            (std::vector<ScriptedNfcPeer::Stop>{{"READ OP COMPLETED", false}, {"OK", false}}));
  EXPECT_FALSE(peer.tagHeld());

  const auto& marks = bloc.timeMarks();
  ASSERT_TRUE(marks.tagFound && marks.writeStarted && marks.writeFinished && marks.answerRead);
  EXPECT_EQ(*marks.answerRead - *marks.writeFinished, 3000ms);
  EXPECT_EQ(*marks.writeFinished, *marks.tagFound);
}

TEST_F(NfcBlocTest, DirectWriteSkippingTheAcknowledgementDoesNotWait) {
  bloc.add(NfcEvent_WriteDirect{55, newImage(), true, false, 20});
  peer.present();
  EXPECT_EQ(seen, (Seq{kWriting, "NfcState_WrittenContent(data: [577 bytes])"}));
  EXPECT_EQ(scheduler.pending(), 0u);
  EXPECT_EQ(peer.readCounts(), std::vector<std::size_t>{kFrame});
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"OK", false}));
}

TEST_F(NfcBlocTest, LockedDeviceStopsBeforeWriting) {
  peer.lockWith(0x0203);
  const NfcBytes before = peer.image();
  const NfcBytes image = newImage();
  bloc.add(NfcEvent_WriteDirect{55, image, false, false, 20});
  peer.present();
  EXPECT_EQ(seen, (Seq{kWriting, "NfcState_ReadForPsw_iOS(frame: [595 bytes], writeFrame: [595 bytes])"}));
  const auto& state = lastAs<NfcState_ReadForPsw_iOS>();
  EXPECT_EQ(state.frame, peer.configFrame());
  NfcGeneralHeader header(1, 55, 1, 101, 1, 2, 0);
  header.SetCFGsize(kEnd);
  EXPECT_EQ(state.writeFrame, buildConfigFrame(header, image));
  EXPECT_TRUE(peer.writes().empty());
  EXPECT_EQ(peer.image(), before);
  EXPECT_EQ(scheduler.pending(), 0u);
}

// Once the password is given, the prepared frame goes out in a new session
// and the device's answer is awaited after the usual pause.
TEST_F(NfcBlocTest, LockedDeviceWriteCarriesOnWithThePreparedFrame) {
  peer.lockWith(0x0203);
  NfcBytes image = newImage();
  image[22] = 0x03;  // the configuration keeps the device's password
  image[23] = 0x02;
  bloc.add(NfcEvent_WriteDirect{55, image, false, false, 20});
  peer.present();
  const NfcBytes prepared = lastAs<NfcState_ReadForPsw_iOS>().writeFrame;
  seen.clear();

  bloc.add(NfcEvent_WritePreparedFrame{prepared});
  EXPECT_EQ(seen, Seq{kWriting});
  ASSERT_TRUE(peer.present());
  EXPECT_EQ(peer.writes(), std::vector<NfcBytes>{prepared});
  EXPECT_EQ(peer.image(), image);
  EXPECT_FALSE(peer.sessionOpen());

  scheduler.advance(2999ms);
  EXPECT_EQ(peer.sessionsStarted(), 2);
  scheduler.advance(1ms);
  EXPECT_EQ(peer.sessionsStarted(), 3);
  EXPECT_EQ(peer.waitingTexts().back(), "Waiting ACK from device");
  ASSERT_TRUE(peer.present());
  EXPECT_EQ(seen, (Seq{kWriting, "NfcState_WrittenContent(data: [577 bytes])"}));
  EXPECT_EQ(lastAs<NfcState_WrittenContent>().data, image);
}

TEST_F(NfcBlocTest, PreparedFrameRefusedOrCanceled) {
  peer.lockWith(0x0203);
  bloc.add(NfcEvent_WriteDirect{55, newImage(), false, false, 20});
  peer.present();
  const NfcBytes prepared = lastAs<NfcState_ReadForPsw_iOS>().writeFrame;

  peer.refuseWrites();
  bloc.add(NfcEvent_WritePreparedFrame{prepared});
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Error waiting ACK)");
  EXPECT_EQ(scheduler.pending(), 0u);

  bloc.add(NfcEvent_WritePreparedFrame{prepared});
  bloc.add(NfcEvent_OpCanceledByUser{});
  EXPECT_FALSE(peer.present());
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: OP CANCELED)");
}

TEST_F(NfcBlocTest, DirectWriteAnswersAndFailures) {
  struct Case {
    std::function<void(ScriptedNfcPeer&)> script;
    std::string expected;
    std::size_t writes;
  };
  const std::vector<Case> cases{
      {[](ScriptedNfcPeer& p) { p.setAnswerDirection(0xBB); }, "NfcState_CRCerror", 1},
      {[](ScriptedNfcPeer& p) { p.setAnswerDirection(0x00); }, "NfcState_CRCerror", 1},
      {[](ScriptedNfcPeer& p) { p.stopAnswering(1); }, "NfcState_CommKO(text: Error while raw NFC writing)", 1},
      {[](ScriptedNfcPeer& p) { p.refuseWrites(); }, "NfcState_CommKO(text: Error waiting ACK)", 0},
      {[](ScriptedNfcPeer& p) { p.answerAs(12); }, "NfcState_WrongDevice(requiredName: DSP 55, foundName: TRQ 12, foundId: 12)", 0},
      {[](ScriptedNfcPeer& p) { p.setHardware(0); }, "NfcState_UnKwnownError", 0},
      {[](ScriptedNfcPeer& p) { p.setFirmware(25); }, "NfcState_WrongDevice(requiredName: DSP 55, foundName: DSP 55 NL, foundId: 550)", 0},
  };
  for (const Case& c : cases) {
    ScriptedNfcPeer device(55, kEnd);
    c.script(device);
    OwnController writer(device);
    writer.bloc.add(NfcEvent_WriteDirect{55, newImage(), false, false, 20});
    device.present();
    writer.clock.advance(3s);
    EXPECT_EQ(writer.got.back(), c.expected);
    EXPECT_EQ(device.writes().size(), c.writes) << c.expected;
  }
}

TEST_F(NfcBlocTest, DirectWriteOfAnImageOfAnotherSizeWritesNothing) {
  bloc.add(NfcEvent_WriteDirect{55, NfcBytes(100, 1), false, false, 20});
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Data size is wrong)");
  EXPECT_TRUE(peer.writes().empty());
}

// ---- Password -------------------------------------------------------------------

TEST_F(NfcBlocTest, LockReadsThenWritesThePasswordFrame) {
  bloc.add(NfcEvent_ReadForPsw{55, false});
  EXPECT_EQ(peer.waitingTexts().back(), "WRITING DEVICE");
  peer.present();
  EXPECT_EQ(seen, (Seq{kReading, "NfcState_ReadForPsw(frame: [595 bytes])"}));
  EXPECT_EQ(lastAs<NfcState_ReadForPsw>().frame, peer.configFrame());

  bloc.add(NfcEvent_SetUserPsw{0x0102});
  EXPECT_EQ(seen.back(), "NfcState_OpInProgress(text: PASSWORD Writing)");
  EXPECT_EQ(peer.waitingTexts().back(), "PASSWORD Writing");
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_OpDone");
  ASSERT_EQ(peer.writes().size(), 1u);
  const NfcBytes frame = peer.writes()[0];
  ASSERT_EQ(frame.size(), 20u);
  EXPECT_EQ(frame[1], 252);
  EXPECT_EQ(frame[3], 105);
  EXPECT_EQ(frame[16], 0x02);
  EXPECT_EQ(frame[17], 0x01);
  const std::uint8_t data[] = {0x02, 0x01};
  EXPECT_EQ(frame[18] + frame[19] * 256, Crc16Helper::compute(data, 2));
  EXPECT_EQ(peer.password(), 0x0102);
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"PASSWORD Set", false}));
  EXPECT_EQ(peer.readCounts().back(), 16u);
}

TEST_F(NfcBlocTest, PasswordWriteOutcomes) {
  // Skipping the acknowledgement: done without reading an answer.
  bloc.add(NfcEvent_ReadForPsw{55, true});
  peer.present();
  bloc.add(NfcEvent_SetUserPsw{0x0304});
  const std::size_t readsBefore = peer.readCounts().size();
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_OpDone");
  EXPECT_EQ(peer.readCounts().size(), readsBefore);
  bloc.add(NfcEvent_GoToIdle{});

  // A wrong echo and a missing answer both fail.
  for (int variant = 0; variant < 2; ++variant) {
    ScriptedNfcPeer device(55, kEnd);
    if (variant == 0) device.echoWrongPassword();
    OwnController locker(device);
    locker.bloc.add(NfcEvent_ReadForPsw{55, false});
    device.present();
    if (variant == 1) device.stopAnswering(1);
    locker.bloc.add(NfcEvent_SetUserPsw{0x0102});
    device.present();
    EXPECT_EQ(locker.got.back(), "NfcState_CommKO(text: SOMETHING GONE WRONG)") << variant;
    EXPECT_EQ(device.stops().back(), (ScriptedNfcPeer::Stop{"SOMETHING GONE WRONG", false}));
  }

  // A password frame the tag did not take is never reported as set.
  ScriptedNfcPeer refusing(55, kEnd);
  OwnController locker(refusing);
  locker.bloc.add(NfcEvent_ReadForPsw{55, true});
  refusing.present();
  refusing.refuseWrites();
  locker.bloc.add(NfcEvent_SetUserPsw{0x0102});
  refusing.present();
  EXPECT_EQ(locker.got.back(), "NfcState_CommKO(text: Error waiting ACK)");

  refusing.failNextStart();
  locker.bloc.add(NfcEvent_SetUserPsw{0x0102});
  EXPECT_EQ(locker.got.back(), "NfcState_CommKO(text: Exception while NFC psw writing)");
}

// ---- Bridge -----------------------------------------------------------------------

TEST_F(NfcBlocTest, ReadThroughTheBridge) {
  peer.actAsBridge();
  peer.setAttachedDevice(55);
  bloc.add(NfcEvent_ReadThroughBRDG{55, false, kPayload - 2, 0x7E000});
  peer.present();
  EXPECT_EQ(seen, (Seq{kReading, "NfcState_ReadedContent(frame: [595 bytes])"}));
  EXPECT_TRUE(peer.writes().empty());  // no request before the read
  bloc.add(NfcEvent_GoToIdle{});

  peer.setAttachedDevice(12);
  bloc.add(NfcEvent_ReadThroughBRDG{55, false, kPayload - 2, 0x7E000});
  peer.present();
  EXPECT_EQ(lastAs<NfcState_WrongDeviceToBRDG>(), (NfcState_WrongDeviceToBRDG{"DSP 55", "TRQ 12", 12}));
}

TEST_F(NfcBlocTest, WriteThroughTheBridge) {
  peer.actAsBridge();
  const NfcBytes image = newImage();
  bloc.add(NfcEvent_WriteThroughBRDG{55, false, kPayload - 2, 0x7E123, image});
  peer.present();
  EXPECT_EQ(seen, (Seq{kWriting, "NfcState_WrittenContentMaybe"}));
  ASSERT_EQ(peer.writes().size(), 1u);
  const NfcBytes frame = peer.writes()[0];
  EXPECT_EQ(frame.size(), kFrame);
  EXPECT_EQ(frame[1], 55);
  EXPECT_EQ(frame[8], (kPayload - 2) & 0xFF);
  EXPECT_EQ(NfcBytes(frame.begin() + 9, frame.begin() + 13), (NfcBytes{0x23, 0xE1, 0x07, 0x00}));
  EXPECT_EQ(NfcBytes(frame.begin() + 16, frame.end() - 2), image);
  bloc.add(NfcEvent_GoToIdle{});

  peer.refuseWrites();
  bloc.add(NfcEvent_WriteThroughBRDG{55, false, kPayload - 2, 0x7E123, image});
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: UNKNOWN ERROR)");
}

TEST_F(NfcBlocTest, BridgeIdentification) {
  peer.actAsBridge();
  peer.setAttachedDevice(12);
  bloc.add(NfcEvent_StartSearchSession{});
  EXPECT_EQ(seen, Seq{"NfcState_SearchNfc"});
  peer.present();
  EXPECT_EQ(seen, (Seq{"NfcState_SearchNfc", "NfcState_ChangeAlert"}));
  ASSERT_EQ(peer.writes().size(), 1u);
  NfcGeneralHeader expected(1, 255, askIDHeader().customerId(), 103, 1, 2, 0);
  expected.SetValue(48);
  expected.SetDSQstartAddress(0x7E000);
  EXPECT_EQ(peer.writes()[0], expected.bytes());
  EXPECT_EQ(peer.writes()[0][8], 48);
  EXPECT_EQ(peer.sessionsStarted(), 2);
  peer.present();
  EXPECT_EQ(lastAs<NfcState_DeviceFound>(), (NfcState_DeviceFound{"TRQ 12", 12}));
  EXPECT_EQ(peer.readCounts().back(), 16u);

  struct Case {
    std::function<void(ScriptedNfcPeer&)> script;
    std::string expected;
  };
  const std::vector<Case> cases{
      {[](ScriptedNfcPeer& p) { p.setAttachedDevice(99); }, "NfcState_DeviceUnknown"},
      {[](ScriptedNfcPeer& p) { p.setIdentifyDirection(0xBB); }, "NfcState_Timeout"},
      {[](ScriptedNfcPeer& p) { p.stopAnswering(); }, "NfcState_CommKO(text: Error while raw NFC reading)"},
      {[](ScriptedNfcPeer& p) { p.refuseWrites(); }, "NfcState_CommKO(text: UNKNOWN ERROR)"},
  };
  for (const Case& c : cases) {
    ScriptedNfcPeer bridge(55, kEnd);
    bridge.actAsBridge();
    bridge.setAttachedDevice(12);
    c.script(bridge);
    OwnController searcher(bridge);
    searcher.bloc.add(NfcEvent_StartSearchSession{});
    bridge.present();
    bridge.present();
    EXPECT_EQ(searcher.got.back(), c.expected);
  }
}

// A tag left on a desktop reader: the bridge's device answers after a while,
// and until then the tag holds the tool's own request. The answer is awaited,
// read every 100 ms for up to 5 s, and a silent device is a timeout.
TEST_F(NfcBlocTest, TheAnswerOfASlowDeviceIsAwaited) {
  struct Case {
    std::function<void(ScriptedNfcPeer&)> script;  // the device's side
    std::function<void(NfcBloc&)> request;
    bool secondPresentation;  // the request asks for the tag again
    std::string expected;
  };
  const std::vector<Case> cases{
      {[](ScriptedNfcPeer& p) { p.actAsBridge(); p.setAttachedDevice(12); p.answerAfterReads(12); },
       [](NfcBloc& b) { b.add(NfcEvent_StartSearchSession{}); }, true, "NfcState_DeviceFound(name: TRQ 12, foundId: 12)"},
      {[](ScriptedNfcPeer& p) { p.actAsBridge(); p.setAttachedDevice(12); p.answerAfterReads(-1); },
       [](NfcBloc& b) { b.add(NfcEvent_StartSearchSession{}); }, true, "NfcState_Timeout"},
      {[](ScriptedNfcPeer& p) { p.answerAfterReads(30); },
       [](NfcBloc& b) { b.add(NfcEvent_WriteDirect{55, newImage(), false, false, 20}); }, false,
       "NfcState_WrittenContent(data: [577 bytes])"},
      {[](ScriptedNfcPeer& p) { p.answerAfterReads(-1); },
       [](NfcBloc& b) { b.add(NfcEvent_WriteDirect{55, newImage(), false, false, 20}); }, false,
       "NfcState_CommKO(text: The device did not answer within 5 seconds: it may or may not have taken what was "
       "sent. READ to see what it holds.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScriptedNfcPeer device(55, kEnd);
    c.script(device);
    OwnController own(device);
    c.request(own.bloc);
    device.present();
    if (c.secondPresentation) device.present();
    for (int i = 0; i < 100 && (own.got.empty() || own.got.back().find("Written") == std::string::npos); ++i) {
      own.clock.advance(100ms);
    }
    ASSERT_FALSE(own.got.empty());
    EXPECT_EQ(own.got.back(), c.expected);
  }

  // The password the device took is confirmed once it answers.
  ScriptedNfcPeer device(55, kEnd);
  OwnController locker(device);
  locker.bloc.add(NfcEvent_ReadForPsw{55, false});
  device.present();
  device.answerAfterReads(4);
  locker.bloc.add(NfcEvent_SetUserPsw{0x0102});
  device.present();
  EXPECT_NE(locker.got.back(), "NfcState_OpDone");  // its own request was read first
  locker.clock.advance(400ms);
  EXPECT_EQ(locker.got.back(), "NfcState_OpDone");
  EXPECT_EQ(device.password(), 0x0102);
}

// ---- Reader test, acknowledgement, factory values --------------------------------

TEST_F(NfcBlocTest, ReaderTest) {
  peer.setNdefValue(NfcBytes{0x02, 'e', 'n', 'H', 'i', 0xE9});
  bloc.add(NfcEvent_StartTestSession{});
  EXPECT_EQ(seen, Seq{"NfcState_TestNfc"});
  peer.present();
  EXPECT_EQ(lastAs<NfcState_TestNfcOK>().text, "\x02" "enHi\xC3\xA9");
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"OK", false}));

  ScriptedNfcPeer plain(55, kEnd);
  NfcBloc tester(scheduler, plain, lookupName);
  std::vector<NfcState> got;
  tester.listen([&](const NfcState& s) { got.push_back(s); });
  tester.add(NfcEvent_StartTestSession{});
  plain.present();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), NfcState{NfcState_TestNfcOK{"Tag not readable\n Your device is ok anymore"}});
}

TEST_F(NfcBlocTest, WriteAcknowledgement) {
  const std::vector<std::pair<int, std::string>> cases{{0xAA, "NfcState_WrittenContent(data: [3 bytes])"},
                                                       {0xBB, "NfcState_PreviousOpError"},
                                                       {0x11, "NfcState_CRCerror"}};
  for (const auto& [direction, expected] : cases) {
    peer.placeAnswer(direction);
    bloc.add(NfcEvent_GoToWaitWrAck{{1, 2, 3}});
    EXPECT_EQ(peer.waitingTexts().back(), "Waiting ACK from device");
    peer.present();
    EXPECT_EQ(seen.back(), expected);
    EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"ACK RECEIVED", false}));
    bloc.add(NfcEvent_GoToIdle{});
  }
  peer.stopAnswering();
  bloc.add(NfcEvent_GoToWaitWrAck{{1}});
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Error while raw NFC writing)");

  peer.failNextStart();
  bloc.add(NfcEvent_GoToWaitWrAck{{1}});
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: EXCEPTION while writing)");
}

TEST_F(NfcBlocTest, FactoryValueReadAndWait) {
  bloc.add(NfcEvent_WaitReadValue{});
  EXPECT_EQ(seen, Seq{"NfcState_WaitReadedValue"});
  bloc.add(NfcEvent_ReadValue{});
  EXPECT_EQ(seen.size(), 1u);  // no progress, no idle
  peer.present();
  EXPECT_EQ(peer.readCounts(), std::vector<std::size_t>{18});
  const NfcBytes onTag = peer.configFrame();
  EXPECT_EQ(lastAs<NfcState_ReadedTemp>().data, NfcBytes(onTag.begin(), onTag.begin() + 18));

  bloc.add(NfcEvent_ReadValue{});
  peer.raisePlatformError();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Op canceled by user)");

  peer.stopAnswering();
  bloc.add(NfcEvent_ReadValue{});
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Error while reading Temp)");
}

// ---- Cancel, idle, availability, start ---------------------------------------------

TEST_F(NfcBlocTest, CancelGivesIdleThenOpCanceled) {
  readDirect();
  bloc.add(NfcEvent_OpCanceledByUser{});
  EXPECT_EQ(seen, (Seq{kReading, "NfcState_Idle", "NfcState_CommKO(text: OP CANCELED)"}));
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"OP CANCELED", true}));
  EXPECT_FALSE(peer.present());  // the session is gone
}

TEST_F(NfcBlocTest, CancelDuringThePauseDropsTheAnswer) {
  bloc.add(NfcEvent_WriteDirect{55, newImage(), false, false, 20});
  peer.present();
  EXPECT_TRUE(peer.tagHeld());
  bloc.add(NfcEvent_OpCanceledByUser{});
  EXPECT_FALSE(peer.tagHeld());
  scheduler.advance(5s);
  EXPECT_EQ(seen, (Seq{kWriting, "NfcState_Idle", "NfcState_CommKO(text: OP CANCELED)"}));
  EXPECT_EQ(peer.readCounts().size(), 1u);
}

TEST_F(NfcBlocTest, HandleTimeoutStopsWithTimeout) {
  readDirect();
  bloc.handleTimeout();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: TIMEOUT!)");
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"TIMEOUT!", true}));
  EXPECT_EQ(scheduler.pending(), 0u);  // no timer is left behind
}

TEST_F(NfcBlocTest, GoToIdleWhileIdleDeliversNothing) {
  bloc.add(NfcEvent_GoToIdle{});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(bloc.state(), NfcState{NfcState_Idle{}});
}

TEST_F(NfcBlocTest, FirstStepByEventKind) {
  bloc.add(NfcEvent_StartReadSession{});
  EXPECT_EQ(seen, Seq{kReading});
  bloc.add(NfcEvent_StartWriteSession{{9, 8, 7}});
  EXPECT_EQ(seen.back(), kWriting);
  EXPECT_EQ(bloc.buffWR(), (NfcBytes{9, 8, 7}));
  EXPECT_EQ(peer.sessionsStarted(), 0);
  bloc.add(NfcEvent_StartSession{});
  EXPECT_EQ(seen.back(), "NfcState_Idle");
  // The service events leave the write data alone.
  bloc.add(NfcEvent_WaitReadValue{{1}});
  bloc.add(NfcEvent_StartSearchSession{});
  EXPECT_EQ(bloc.buffWR(), (NfcBytes{9, 8, 7}));
}

TEST_F(NfcBlocTest, NotAvailableWithoutAReader) {
  peer.setAvailable(false);
  bloc.add(NfcEvent_StartSession{});
  EXPECT_EQ(seen, Seq{"NfcState_NotAvailable"});
  bloc.add(NfcEvent_GoToIdle{});
  bloc.add(NfcEvent_StartSearchSession{});
  EXPECT_EQ(seen.back(), "NfcState_NotAvailable");
  bloc.add(NfcEvent_GoToIdle{});
  bloc.add(NfcEvent_StartTestSession{});
  EXPECT_EQ(seen.back(), "NfcState_NotAvailable");
  EXPECT_EQ(peer.sessionsStarted(), 0);
}

TEST(NfcBlocNoReader, ProcessDefaultServiceHasNoReader) {
  NfcHelper::setService(nullptr);
  EXPECT_FALSE(NfcHelper::isNfcAvailable());
  EXPECT_TRUE(NfcHelper::service().readRaw(16).empty());
  EXPECT_FALSE(NfcHelper::service().writeRaw({1, 2}));

  ManualScheduler scheduler;
  NfcBloc bloc(scheduler);
  std::vector<std::string> seen;
  bloc.listen([&](const NfcState& s) { seen.push_back(describe(s)); });
  bloc.add(NfcEvent_StartSession{});
  bloc.add(NfcEvent_ReadDirect{55, false, false, 20});
  EXPECT_EQ(seen, (Seq{"NfcState_NotAvailable", kReading, "NfcState_CommKO(text: UNKNOWN ERROR)"}));
}

TEST_F(NfcBlocTest, StartSessionTakesTheCustomerFromTheFlavour) {
  FlavorDefaults.customerId = 7;
  bloc.add(NfcEvent_StartSession{});
  for (NfcGeneralHeader* header :
       {&writecfgHeader(), &readcfgHeader(), &setPswHeader(), &ReadcfgBRDGHeader(), &WritecfgBRDGHeader()}) {
    EXPECT_EQ(header->buffer()[2], 7);
  }
  FlavorDefaults.customerId = 1;
  bloc.add(NfcEvent_StartSession{});
  EXPECT_EQ(readcfgHeader().customerId(), 1);
}

// The wrong-device names come from the device descriptions when no lookup is given.
TEST_F(NfcBlocTest, NamesComeFromTheDescriptions) {
  std::ifstream file(std::string(ORV_FIXTURES_DIR) + "/device_manager/dsp_usb_v3.json");
  ASSERT_TRUE(file);
  nlohmann::json description = nlohmann::json::parse(file);
  description["name"] = "DSP 55 FROM FILE";
  description["deviceId"] = 55;
  description["type"] = "DSPNFC";
  nlohmann::json broken = description;
  broken["name"] = "BROKEN";
  broken.erase("inputs");

  struct Store : AssetStore {
    std::map<std::string, std::string> files;
    std::string loadString(const std::string& path) override {
      const auto found = files.find(path);
      if (found == files.end()) throw DataError(path + ": no such file");
      return found->second;
    }
  };
  auto store = std::make_shared<Store>();
  store->files["assets/configs/devs/orv/55.json"] = description.dump();
  store->files["assets/configs/devs/orv/12.json"] = broken.dump();
  setAssetStore(store);

  ScriptedNfcPeer device(55, kEnd);
  device.answerAs(12);
  NfcBloc reader(scheduler, device);
  reader.add(NfcEvent_ReadDirect{55, false, false, 20});
  std::vector<NfcState> got;
  reader.listen([&](const NfcState& s) { got.push_back(s); });
  device.present();
  setAssetStore(nullptr);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), NfcState{(NfcState_WrongDevice{"DSP 55 FROM FILE", "UNKNOWN", 12})});
}

// ---- Secrets ------------------------------------------------------------------------

TEST_F(NfcBlocTest, NoPasswordInTheLogOfReadLockAndWrite) {
  const int stored = 0x5A3C;  // 23100
  const int fresh = 0x2B67;   // 11111
  peer.lockWith(stored);
  std::string log;
  setLogSink([&](const std::string& line) { log += line; });
  CustomBlocObserver observer;
  setGlobalBlocObserver(&observer);

  readDirect();
  peer.present();
  bloc.add(NfcEvent_GoToIdle{});
  bloc.add(NfcEvent_ReadForPsw{55, false});
  peer.present();
  bloc.add(NfcEvent_SetUserPsw{fresh});
  peer.present();
  bloc.add(NfcEvent_GoToIdle{});
  bloc.add(NfcEvent_WriteDirect{55, newImage(), false, false, 20});
  peer.present();
  scheduler.advance(3s);

  setGlobalBlocObserver(nullptr);
  setLogSink({});
  ASSERT_EQ(peer.password(), fresh);
  ASSERT_TRUE(std::holds_alternative<NfcState_ReadForPsw_iOS>(states.back()));
  ASSERT_NE(log.find("NfcState_OpDone"), std::string::npos);  // the observer's lines are in

  for (int password : {stored, fresh}) {
    const std::string lo = std::to_string(password & 0xFF);
    const std::string hi = std::to_string(password >> 8);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", password);
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(password & 0xFF), static_cast<std::uint8_t>(password >> 8)};
    const auto crc = Crc16Helper::compute(bytes, 2);
    char crcHex[8];
    std::snprintf(crcHex, sizeof crcHex, "%04X", crc);
    for (const std::string& secret : {std::to_string(password), std::string(hex), lo + ", " + hi,
                                      std::to_string(crc), std::string(crcHex)}) {
      EXPECT_EQ(log.find(secret), std::string::npos) << "'" << secret << "' found in the log";
    }
  }
}
