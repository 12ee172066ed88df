// The NFC controller's flows through the real PC/SC service: pcscd's virtual
// reader and the virtual amplifier tag (pcscd started by the "pcscd" fixture).
// A unit's configuration over the same reader: nfc_link_test.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "i18n/strings.h"
#include "manual_scheduler.h"
#include "nfc_controller_setup.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "nfc_pcsc/pcsc_nfc_tag_service.h"
#include "utils/link_worker.h"
#include "screen/collaudo/collaudo_frames.h"
#include "screen/collaudo/collaudo_nfc_link.h"
#include "screen/nfc/bloc_nfc.h"
#include "utils/custom_bloc_observer.h"
#include "virtual_amplifier_tag.h"
#include "virtual_reader.h"

namespace {

using namespace std::chrono_literals;

constexpr int kEnd = 576;

std::optional<std::string> lookupName(int id) {
  const std::map<int, std::string> names{{55, "DSP 55"}, {12, "TRQ 12"}};
  const auto found = names.find(id);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

// A device 55 (or a bridge) on the virtual reader and a controller on the PC/SC service.
class PcscFlows : public ::testing::Test {
 protected:
  void SetUp() override {
    startAsTheScreenDoes(bloc);
    bloc.listen([this](const NfcState& state) { seen.push_back(describe(state)); });
  }
  void TearDown() override {
    scheduler.advance(10s);  // delayed work lets the tag go while the service is there
    tag.remove();
    virtual_reader::waitUntilEmpty();
  }

  // Runs the UI thread's work until the controller has said `count` things.
  bool pumpUntilStates(std::size_t count) {
    return virtual_reader::pumpUntil(scheduler, [this, count] { return seen.size() >= count; });
  }
  UsbFlavourInEnglish flavour;
  VirtualAmplifierTag tag{55, kEnd};
  ManualScheduler scheduler;
  LinkWorker worker;
  PcscNfcTagService service{scheduler, worker};
  NfcBloc bloc{scheduler, service, lookupName};
  std::vector<std::string> seen;
};

// The tag stays on the reader, and the device behind the bridge answers late:
// the identification reads its own request first, then the answer.
TEST_F(PcscFlows, BridgeIdentificationFindsTheDeviceBehindIt) {
  tag.withPeer([](ScriptedNfcPeer& peer) {
    peer.actAsBridge();
    peer.setAttachedDevice(12);
    peer.answerAfterReads(8);
  });
  ASSERT_TRUE(tag.present());
  bloc.add(NfcEvent_StartSearchSession{});
  ASSERT_TRUE(virtual_reader::pumpUntil(scheduler, [this] {
    scheduler.advance(NfcBloc::kAnswerPoll);
    return seen.size() >= 3;
  }));
  EXPECT_EQ(seen[1], "NfcState_ChangeAlert");
  EXPECT_EQ(seen.back(), "NfcState_DeviceFound(name: TRQ 12, foundId: 12)");
}

// The tag stops answering as the bridge is asked: the controller's thread is
// never held by it, so CANCEL ends the search at once, and the stalled
// command's failure, once the bound gives it up, changes nothing.
TEST_F(PcscFlows, AStalledTagNeverHoldsTheControllersThread) {
  tag.withPeer([](ScriptedNfcPeer& peer) { peer.actAsBridge(); });
  tag.stallAtCommand(3);  // 1 the UID, 2 the NDEF probe, 3 the request
  ASSERT_TRUE(tag.present());
  bloc.add(NfcEvent_StartSearchSession{});
  ASSERT_TRUE(virtual_reader::pumpUntil(scheduler, [this] { return tag.commandsHeard() >= 3; }));
  bloc.add(NfcEvent_OpCanceledByUser{});
  const std::vector<std::string> expected{describe(NfcState{NfcState_SearchNfc{}}), describe(NfcState{NfcState_Idle{}}),
                                          describe(NfcState{NfcState_CommKO{t().canceledbyuser}})};
  EXPECT_EQ(seen, expected);
  worker.finish();  // the stalled write is given up
  scheduler.runDue();
  EXPECT_EQ(seen, expected);
}

TEST_F(PcscFlows, ReaderTestReadsTheTag) {
  ASSERT_TRUE(tag.present());
  bloc.add(NfcEvent_StartTestSession{});
  ASSERT_TRUE(pumpUntilStates(2));
  // An amplifier's tag holds frames, not an NDEF text.
  EXPECT_EQ(seen.back().rfind("NfcState_TestNfcOK(", 0), 0u) << seen.back();
}

TEST_F(PcscFlows, FactoryStationLeavesSerialAndBarCodeOnTheTag) {
  CollaudoNfcLink link(service, scheduler);
  tag.withPeer([](ScriptedNfcPeer& peer) { peer.answerAfterReads(3); });
  const NfcBytes frame = serialAndBarcodeFrame(42, 123, "D21000420325-C1215Q");
  std::optional<bool> done;
  ASSERT_TRUE(tag.present());
  link.exchange([&] { return frame; }, [&](FactoryAnswer answer) { done = answer == FactoryAnswer::done; });
  ASSERT_TRUE(virtual_reader::pumpUntil(scheduler, [&] {
    scheduler.advance(NfcBloc::kAnswerPoll);
    return done.has_value();
  }));
  EXPECT_TRUE(*done) << "the device's answer is awaited on the tag left on the reader";
  std::vector<NfcBytes> taken;
  tag.withPeer([&](ScriptedNfcPeer& peer) { taken = peer.writes(); });
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.back(), frame);
}

}  // namespace
