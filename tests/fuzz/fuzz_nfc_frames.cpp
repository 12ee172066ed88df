// What a tag gives back to the NFC controller: the configuration frame of a
// device or of the bridge, the answer after a write, the bridge's
// identification and the temperature. The input chooses the flow and then
// supplies, read by read, the bytes the tag returns (possibly fewer than
// asked) and whether each write is taken. The controller must end in a
// state, never crash, never read outside a frame. The same bytes are also
// read as a tag memory that may hold an NDEF message.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "global_var.h"
#include "manual_scheduler.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "nfc_pcsc/ndef_message.h"
#include "platform/nfc_tag_service.h"
#include "screen/nfc/bloc_nfc.h"
#include "utils/debug_console.h"

namespace {

constexpr int kEnd = 576;  // the layouts' image end: frames of 595 bytes

class FuzzedTag : public NfcTagService {
 public:
  explicit FuzzedTag(FuzzedDataProvider& input) : input_(input) {}

  bool isAvailable() override { return true; }
  void startSession(DiscoveryHandler onDiscovered, const std::string&, ErrorHandler) override {
    onDiscovered_ = std::move(onDiscovered);
  }
  void stopSession(const std::string&, bool) override { onDiscovered_ = {}; }
  NfcBytes readRaw(std::size_t count) override {
    const bool whole = input_.ConsumeBool();
    return input_.ConsumeBytes<std::uint8_t>(whole ? count : input_.ConsumeIntegralInRange<std::size_t>(0, count));
  }
  bool writeRaw(const NfcBytes&) override { return input_.remaining_bytes() == 0 || input_.ConsumeBool(); }
  void releaseTag(std::uint64_t) override {}

  // Presents the tag to an open session; false when none waits.
  bool present() {
    if (!onDiscovered_) return false;
    DiscoveryHandler handler = std::move(onDiscovered_);
    onDiscovered_ = {};
    NfcTag tag;
    tag.handle = ++handle_;
    if (input_.ConsumeBool()) tag.firstNdefRecordValue = input_.ConsumeBytes<std::uint8_t>(input_.ConsumeIntegral<std::uint8_t>());
    handler(tag);
    return true;
  }

 private:
  FuzzedDataProvider& input_;
  DiscoveryHandler onDiscovered_;
  std::uint64_t handle_ = 0;
};

NfcEvent chooseFlow(FuzzedDataProvider& input) {
  const int deviceId = input.ConsumeIntegral<std::uint8_t>();
  const bool jumpAck = input.ConsumeBool();
  const NfcBytes image(kEnd + 1, 0x5A);
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0: return NfcEvent_ReadDirect{deviceId, jumpAck, input.ConsumeBool(), input.ConsumeIntegral<std::uint8_t>()};
    case 1: return NfcEvent_ReadThroughBRDG{deviceId, jumpAck, kEnd + 1, 0x0007E000};
    case 2: return NfcEvent_WriteDirect{deviceId, image, jumpAck, input.ConsumeBool(), input.ConsumeIntegral<std::uint8_t>()};
    case 3: return NfcEvent_WriteThroughBRDG{deviceId, jumpAck, kEnd + 1, 0x0007E000, image};
    case 4: return NfcEvent_ReadForPsw{deviceId, jumpAck};
    case 5: return NfcEvent_StartSearchSession{};
    case 6: return NfcEvent_StartTestSession{};
    default: return NfcEvent_ReadValue{};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setLogSink([](const std::string&) {});
  FlavorDefaults = OrvUsbDefaults();
  writecfgHeader().SetCFGsize(kEnd);
  WritecfgBRDGHeader().SetCFGsize(kEnd);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes as a tag's memory that may hold an NDEF message.
  const std::span<const std::uint8_t> memory(data, size);
  ndef::messageEnd(memory.first(std::min(size, ndef::kProbeBytes)));
  if (const auto payload = ndef::firstRecordValue(memory); payload && payload->size() > size) std::abort();

  FuzzedDataProvider input(data, size);
  ManualScheduler scheduler;
  FuzzedTag tag(input);
  NfcBloc bloc(scheduler, tag, [](int id) -> std::optional<std::string> {
    if (id % 3 == 0) return std::nullopt;
    return "DSP " + std::to_string(id);
  });
  bloc.add(NfcEvent_StartSession{});
  bloc.add(chooseFlow(input));
  // Present the tag whenever a session waits, and let the controller's timers run.
  for (int step = 0; step < 8; ++step) {
    tag.present();
    scheduler.advance(std::chrono::seconds(5));
  }
  // A locked unit asks for its password: give one and carry on.
  if (std::holds_alternative<NfcState_ReadForPsw>(bloc.state())) {
    bloc.add(NfcEvent_SetUserPsw{input.ConsumeIntegral<std::uint16_t>()});
    for (int step = 0; step < 8; ++step) {
      tag.present();
      scheduler.advance(std::chrono::seconds(5));
    }
  }
  return 0;
}
