/*
 * Drives NfcBloc through tag sessions without hardware and compares the states it emits, mostly as
 * the text from describe(). ScriptedNfcPeer plays the tag and ManualScheduler plays time, so a
 * session moves on only when a case presents the tag, adds an event, reports an error or timeout,
 * or advances the clock. The usual order is to script the peer, add an event that opens a session,
 * then call present(). A search through a bridge takes two presentations: the first lets the
 * controller write its request, the second lets it read the answer.
 */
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
#include "utils/data_error.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"

namespace {

using namespace std::chrono_literals;

constexpr int kEnd = 576;  // layout end: images of 577 bytes

// 99 has no entry here, and the unknown-device case of the bridge test depends on that.
const std::map<int, std::string> kNames{
    {55, "DSP 55"}, {550, "DSP 55 NL"}, {101, "DSP 101"}, {12, "TRQ 12"}, {1010, "DSP 101 NL"}};

// An id without a name gives nullopt, which the controller reports as NfcState_DeviceUnknown
// instead of NfcState_DeviceFound.
std::optional<std::string> lookupName(int id) {
  const auto found = kNames.find(id);
  if (found == kNames.end()) return std::nullopt;
  return found->second;
}

// A controller of its own on a tag a case scripted first, with what it emitted.
struct OwnController {
  // The listener keeps a pointer to this object, so an OwnController has to stay where it was
  // built.
  explicit OwnController(ScriptedNfcPeer& tag) : bloc(clock, tag, lookupName) {
    bloc.listen([this](const NfcState& s) { got.push_back(describe(s)); });
  }
  // Declared before bloc because members are built in declaration order and the constructor of
  // bloc takes the clock.
  ManualScheduler clock;
  NfcBloc bloc;
  std::vector<std::string> got;
};

// A device 55 behind a scripted tag, and a controller talking to it.
class NfcBlocTest : public ::testing::Test {
 protected:
  // The listener is attached after the start-up step, so seen and states begin empty and hold only
  // what a case itself causes.
  void SetUp() override {
    startAsTheScreenDoes(bloc);
    bloc.listen([this](const NfcState& state) { seen.push_back(describe(state)); states.push_back(state); });
  }

  template <class S>
  const S& lastAs() {
    EXPECT_FALSE(states.empty());
    // get_if gives null when the last state is of another type. The mismatch is then recorded as a
    // failure and a default S is returned, because the fatal ASSERT macros cannot be used in a
    // function that returns a value.
    const S* state = std::get_if<S>(&states.back());
    if (!state) {
      ADD_FAILURE() << "last state is " << (seen.empty() ? "none" : seen.back());
      // Static, so that the returned reference is still valid after the call.
      static const S empty{};
      return empty;
    }
    // This refers to an element of states, so it must not be held across another event: the next
    // push_back may move the elements.
    return *state;
  }

  // Declared first, so the flavour is in place before peer and bloc are built and goes away after
  // them.
  UsbFlavourInEnglish flavour;
  ScriptedNfcPeer peer{55, kEnd};
  ManualScheduler scheduler;
  NfcBloc bloc{scheduler, peer, lookupName};
  std::vector<std::string> seen;
  std::vector<NfcState> states;
};

using Seq = std::vector<std::string>;

}  // namespace

// ---- Bridge identification ------------------------------------------------------

TEST_F(NfcBlocTest, BridgeIdentification) {
  peer.actAsBridge();
  peer.setAttachedDevice(12);
  bloc.add(NfcEvent_StartSearchSession{});
  EXPECT_EQ(seen, Seq{"NfcState_SearchNfc"});
  peer.present();
  EXPECT_EQ(seen, (Seq{"NfcState_SearchNfc", "NfcState_ChangeAlert"}));
  ASSERT_EQ(peer.writes().size(), 1u);
  // The request is rebuilt by hand and compared byte for byte. The check on byte 8 below pins the
  // place of the value 48 without relying on NfcGeneralHeader.
  NfcGeneralHeader expected(1, 255, askIDHeader().customerId(), 103, 1, 2, 0);
  expected.SetValue(48);
  expected.SetDSQstartAddress(0x7E000);
  EXPECT_EQ(peer.writes()[0], expected.bytes());
  EXPECT_EQ(peer.writes()[0][8], 48);
  // One session came from the event. The controller opened the second by itself after writing, to
  // read the answer.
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
    // Runs after the default set-up, so a script can override it: the first case replaces attached
    // device 12 with 99.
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
  // With 12 reads at 100 ms each the answer comes after roughly 1.2 s, well inside the 5 s limit.
  // The value -1 scripts a device that never answers.
  const std::vector<Case> cases{
      {[](ScriptedNfcPeer& p) { p.actAsBridge(); p.setAttachedDevice(12); p.answerAfterReads(12); },
       [](NfcBloc& b) { b.add(NfcEvent_StartSearchSession{}); }, true, "NfcState_DeviceFound(name: TRQ 12, foundId: 12)"},
      {[](ScriptedNfcPeer& p) { p.actAsBridge(); p.setAttachedDevice(12); p.answerAfterReads(-1); },
       [](NfcBloc& b) { b.add(NfcEvent_StartSearchSession{}); }, true, "NfcState_Timeout"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScriptedNfcPeer device(55, kEnd);
    c.script(device);
    OwnController own(device);
    c.request(own.bloc);
    device.present();
    if (c.secondPresentation) device.present();
    // 100 steps of 100 ms make 10 s, twice the waiting limit, so both the late answer and the
    // timeout have been reached by the end. Small steps give each poll its own turn.
    for (int i = 0; i < 100; ++i) own.clock.advance(100ms);
    ASSERT_FALSE(own.got.empty());
    EXPECT_EQ(own.got.back(), c.expected);
  }
}

// ---- Reader test, factory values ------------------------------------------------------

TEST_F(NfcBlocTest, ReaderTest) {
  peer.setNdefValue(NfcBytes{0x02, 'e', 'n', 'H', 'i', 0xE9});
  bloc.add(NfcEvent_StartTestSession{});
  EXPECT_EQ(seen, Seq{"NfcState_TestNfc"});
  peer.present();
  // The literal is split because a hex escape takes every hex digit that follows, so the e of
  // "enHi" would become part of \x02. The tag's single byte 0xE9 comes out as the two UTF-8 bytes
  // C3 A9, and the leading length byte and language code stay in the text.
  EXPECT_EQ(lastAs<NfcState_TestNfcOK>().text, "\x02" "enHi\xC3\xA9");
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"OK", false}));

  // A tag without an NDEF value still ends in NfcState_TestNfcOK, with a fixed message in place of
  // the tag's text.
  ScriptedNfcPeer plain(55, kEnd);
  NfcBloc tester(scheduler, plain, lookupName);
  std::vector<NfcState> got;
  tester.listen([&](const NfcState& s) { got.push_back(s); });
  tester.add(NfcEvent_StartTestSession{});
  plain.present();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got.back(), NfcState{NfcState_TestNfcOK{"Tag not readable\n Your device is ok anymore"}});
}

TEST_F(NfcBlocTest, FactoryValueReadAndWait) {
  bloc.add(NfcEvent_WaitReadValue{});
  EXPECT_EQ(seen, Seq{"NfcState_WaitReadedValue"});
  bloc.add(NfcEvent_ReadValue{});
  EXPECT_EQ(seen.size(), 1u);  // no progress, no idle
  peer.present();
  EXPECT_EQ(peer.readCounts(), std::vector<std::size_t>{18});
  // The state must carry the first 18 bytes of the frame unchanged, matching the single 18-byte
  // read above.
  const NfcBytes onTag = peer.configFrame();
  EXPECT_EQ(lastAs<NfcState_ReadedTemp>().data, NfcBytes(onTag.begin(), onTag.begin() + 18));

  bloc.add(NfcEvent_ReadValue{});
  // An error raised by the platform during a session is reported as a cancel by the user, unlike
  // the failed read further down, which has its own text.
  peer.raisePlatformError();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Op canceled by user)");

  peer.stopAnswering();
  bloc.add(NfcEvent_ReadValue{});
  peer.present();
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Error while reading Temp)");
}

// ---- Cancel, idle, availability, start ---------------------------------------------

TEST_F(NfcBlocTest, CancelGivesIdleThenOpCanceled) {
  bloc.add(NfcEvent_StartSearchSession{});
  bloc.add(NfcEvent_OpCanceledByUser{});
  // Idle comes before the error, so a listener that shows only the latest state ends on the cancel
  // message.
  EXPECT_EQ(seen, (Seq{"NfcState_SearchNfc", "NfcState_Idle", "NfcState_CommKO(text: OP CANCELED)"}));
  EXPECT_EQ(peer.stops().back(), (ScriptedNfcPeer::Stop{"OP CANCELED", true}));
  EXPECT_FALSE(peer.present());  // the session is gone
}

TEST_F(NfcBlocTest, HandleTimeoutStopsWithTimeout) {
  bloc.add(NfcEvent_StartSearchSession{});
  // Called directly instead of advancing the scheduler, so the case does not depend on the length
  // of the timeout.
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
  bloc.add(NfcEvent_StartSearchSession{});
  EXPECT_EQ(seen, Seq{"NfcState_SearchNfc"});  // the service events go straight on
  bloc.add(NfcEvent_StartSession{});
  EXPECT_EQ(seen.back(), "NfcState_Idle");
  bloc.add(NfcEvent_WaitReadValue{{1}});
  EXPECT_EQ(seen.back(), "NfcState_WaitReadedValue");
}

TEST_F(NfcBlocTest, NotAvailableWithoutAReader) {
  peer.setAvailable(false);
  bloc.add(NfcEvent_StartSession{});
  EXPECT_EQ(seen, Seq{"NfcState_NotAvailable"});
  // Going idle in between makes Idle the last entry of seen, so the next check cannot pass on the
  // NotAvailable left by the previous event.
  bloc.add(NfcEvent_GoToIdle{});
  bloc.add(NfcEvent_StartSearchSession{});
  EXPECT_EQ(seen.back(), "NfcState_NotAvailable");
  bloc.add(NfcEvent_GoToIdle{});
  bloc.add(NfcEvent_StartTestSession{});
  EXPECT_EQ(seen.back(), "NfcState_NotAvailable");
  EXPECT_EQ(peer.sessionsStarted(), 0);
}

TEST(NfcBlocNoReader, ProcessDefaultServiceHasNoReader) {
  // With no service set, service() still returns a usable object: its reads give no bytes and its
  // writes report failure.
  NfcHelper::setService(nullptr);
  EXPECT_FALSE(NfcHelper::isNfcAvailable());
  EXPECT_TRUE(NfcHelper::service().readRaw(16).empty());
  EXPECT_FALSE(NfcHelper::service().writeRaw({1, 2}));

  ManualScheduler scheduler;
  NfcBloc bloc(scheduler);
  std::vector<std::string> seen;
  bloc.listen([&](const NfcState& s) { seen.push_back(describe(s)); });
  bloc.add(NfcEvent_StartSession{});
  bloc.add(NfcEvent_GoToIdle{});
  bloc.add(NfcEvent_StartTestSession{});
  EXPECT_EQ(seen, (Seq{"NfcState_NotAvailable", "NfcState_Idle", "NfcState_NotAvailable"}));
}

// Each request's header is built for it, with the flavour's customer.
TEST_F(NfcBlocTest, RequestsCarryTheFlavoursCustomer) {
  FlavorDefaults.customerId = 7;
  peer.actAsBridge();
  bloc.add(NfcEvent_StartSearchSession{});
  peer.present();
  // Put back before the ASSERT, which leaves the function when it fails and would otherwise carry
  // customer 7 into later tests.
  FlavorDefaults.customerId = 1;
  ASSERT_EQ(peer.writes().size(), 1u);
  EXPECT_EQ(peer.writes()[0][2], 7);
}

// The names of the devices found behind the bridge come from the device
// descriptions when no lookup is given.
TEST_F(NfcBlocTest, NamesComeFromTheDescriptions) {
  std::ifstream file(std::string(ORV_FIXTURES_DIR) + "/device_manager/dsp_usb_v3.json");
  ASSERT_TRUE(file);
  nlohmann::json description = nlohmann::json::parse(file);
  description["name"] = "DSP 55 FROM FILE";
  description["deviceId"] = 55;
  description["type"] = "DSPNFC";
  nlohmann::json broken = description;
  broken["name"] = "BROKEN";
  // Without "inputs" the description cannot be read. The search must then end in
  // NfcState_DeviceUnknown, not in an exception or with the name "BROKEN".
  broken.erase("inputs");

  // Serves descriptions from memory and throws DataError for a path it does not hold.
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

  for (const auto& [attached, expected] :
       {std::pair{55, NfcState{NfcState_DeviceFound{"DSP 55 FROM FILE", 55}}}, std::pair{12, NfcState{NfcState_DeviceUnknown{}}}}) {
    // The peer's own id is 99, so an answer of 55 can only come from the attached device.
    ScriptedNfcPeer bridge(99, kEnd);
    bridge.actAsBridge();
    bridge.setAttachedDevice(attached);
    NfcBloc searcher(scheduler, bridge);
    std::vector<NfcState> got;
    searcher.listen([&](const NfcState& s) { got.push_back(s); });
    searcher.add(NfcEvent_StartSearchSession{});
    bridge.present();
    bridge.present();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), expected);
  }
  setAssetStore(nullptr);
}
