// The NFC controller's flows through the real PC/SC service: pcscd's virtual
// reader and the virtual amplifier tag (pcscd started by the "pcscd" fixture).

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "manual_scheduler.h"
#include "nfc_controller_setup.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "nfc_pcsc/pcsc_nfc_tag_service.h"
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
    startAsTheScreenDoes(bloc, kEnd);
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
  // … while the device on the tag left on the reader takes its time to answer.
  bool pumpWhileTheDeviceAnswers(std::size_t count) {
    return virtual_reader::pumpUntil(scheduler, [this, count] {
      scheduler.advance(NfcBloc::kAnswerPoll);
      return seen.size() >= count;
    });
  }
  // … until the tool has written to the tag (or given up on it).
  bool pumpUntilWritten() {
    return virtual_reader::pumpUntil(scheduler, [this] { return !tag.written().empty() || seen.size() >= 2; });
  }
  NfcBytes frame() {
    NfcBytes bytes;
    tag.withPeer([&](ScriptedNfcPeer& peer) { bytes = peer.configFrame(); });
    return bytes;
  }

  UsbFlavourInEnglish flavour;
  VirtualAmplifierTag tag{55, kEnd};
  ManualScheduler scheduler;
  PcscNfcTagService service{scheduler};
  NfcBloc bloc{scheduler, service, lookupName};
  std::vector<std::string> seen;
};

TEST_F(PcscFlows, DirectReadDeliversTheFrameOnTheTag) {
  ASSERT_TRUE(tag.present());
  bloc.add(NfcEvent_ReadDirect{55, false, false, 20});
  ASSERT_TRUE(pumpUntilStates(2));
  EXPECT_EQ(seen.back(), "NfcState_ReadedContent(frame: [595 bytes])");
}

TEST_F(PcscFlows, DirectWriteReachesTheDeviceAndALostTagIsAFailure) {
  NfcBytes image(kEnd + 1);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>((i * 13 + 5) & 0xFF);
  image[2] = 1;   // the device's hardware and firmware releases stay
  image[3] = 20;
  image[22] = image[23] = 0;
  ASSERT_TRUE(tag.present());
  bloc.add(NfcEvent_WriteDirect{55, image, false, false, 20});
  ASSERT_TRUE(pumpUntilWritten());
  scheduler.advance(3s);  // the device's pause before its answer
  ASSERT_TRUE(pumpWhileTheDeviceAnswers(2));
  EXPECT_EQ(seen.back(), "NfcState_WrittenContent(data: [577 bytes])");
  tag.withPeer([&](ScriptedNfcPeer& peer) { EXPECT_EQ(peer.image(), image); });

  // Taken away after half the frame: the write fails and says so.
  tag.remove();
  virtual_reader::waitUntilEmpty();
  tag.setLargestChunk(64);
  tag.vanishMidWrite(256);
  seen.clear();
  ASSERT_TRUE(tag.present());
  bloc.add(NfcEvent_WriteDirect{55, image, false, false, 20});
  ASSERT_TRUE(pumpUntilWritten());
  scheduler.advance(3s);
  ASSERT_TRUE(pumpUntilStates(2));
  EXPECT_EQ(seen.back(), "NfcState_CommKO(text: Error waiting ACK)");
}

TEST_F(PcscFlows, PasswordLockReachesTheDevice) {
  ASSERT_TRUE(tag.present());
  bloc.add(NfcEvent_ReadForPsw{55, false});
  ASSERT_TRUE(pumpUntilStates(2));
  EXPECT_EQ(seen.back(), "NfcState_ReadForPsw(frame: [595 bytes])");
  bloc.add(NfcEvent_SetUserPsw{0x0102});
  ASSERT_TRUE(pumpWhileTheDeviceAnswers(4));
  EXPECT_EQ(seen.back(), "NfcState_OpDone");
  tag.withPeer([](ScriptedNfcPeer& peer) { EXPECT_EQ(peer.password(), 0x0102); });
}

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

TEST_F(PcscFlows, ReaderTestReadsTheTag) {
  ASSERT_TRUE(tag.present());
  bloc.add(NfcEvent_StartTestSession{});
  ASSERT_TRUE(pumpUntilStates(2));
  // An amplifier's tag holds frames, not an NDEF text.
  EXPECT_EQ(seen.back().rfind("NfcState_TestNfcOK(", 0), 0u) << seen.back();
}

TEST_F(PcscFlows, FactoryStationLeavesSerialAndBarCodeOnTheTag) {
  CollaudoNfcLink link(bloc, service, scheduler);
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
