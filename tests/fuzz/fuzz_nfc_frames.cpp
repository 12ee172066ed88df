// What a tag gives back over NFC: to the device operations on the NFC link
// (the configuration frame of a device, directly, behind the bridge or on a
// passive tag, and the answers to a write and a password), and to the NFC
// controller (the bridge's identification, the reader test, the
// temperature). The input chooses the flow and then supplies, read by read,
// the bytes the tag returns (possibly fewer than asked) and whether each
// write is taken. Every flow must end in an outcome or a state, never crash,
// never read outside a frame. The same bytes are also read as a tag memory
// that may hold an NDEF message.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "global_var.h"
#include "manual_scheduler.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "models/orv_device_dsp.h"
#include "nfc_pcsc/ndef_message.h"
#include "operations/device_operations.h"
#include "operations/nfc_unit_link.h"
#include "platform/nfc_tag_service.h"
#include "screen/nfc/bloc_nfc.h"
#include "unit_model_of.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"

namespace {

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

// The tag as the link's channel: the same reads and writes; a tag that is
// found silent, and a failed write that sent nothing or part.
class FuzzedChannel : public NfcTagChannel {
 public:
  FuzzedChannel(FuzzedTag& tag, FuzzedDataProvider& input) : tag_(tag), input_(input) {}
  TagArrival awaitTag(const std::atomic<bool>&, std::chrono::milliseconds) override {
    return input_.ConsumeIntegralInRange(0, 15) == 0 ? TagArrival::silent : TagArrival::laid;
  }
  NfcBytes read(std::size_t count) override { return tag_.readRaw(count); }
  TagWrite write(const NfcBytes& bytes) override {
    if (tag_.writeRaw(bytes)) return TagWrite::written;
    return input_.ConsumeBool() ? TagWrite::nothing : TagWrite::cut;
  }
  std::string description() const override { return "fuzzed tag"; }

 private:
  FuzzedTag& tag_;
  FuzzedDataProvider& input_;
};

UnitModel& unitOf(int deviceId) {
  static std::map<int, UnitModel> units;
  auto found = units.find(deviceId);
  if (found != units.end()) return found->second;
  return units.emplace(deviceId, unitModelOf(deviceId)).first->second;
}

// READ, WRITE or PSW of a direct unit, one behind the bridge or a passive tag.
void runOperation(FuzzedDataProvider& input, FuzzedTag& tag) {
  static const int kModels[] = {101, 120, 103};
  const UnitModel& unit = unitOf(kModels[input.ConsumeIntegralInRange(0, 2)]);
  FuzzedChannel channel(tag, input);
  NfcTarget target = nfcTargetOf(*unit.description, unit.layout, 1);
  target.timing = {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
  target.jumpNfcAck = input.ConsumeBool();
  const std::atomic<bool> stop{false};
  NfcUnitLink link(channel, target, stop);
  const std::optional<std::int64_t> password =
      input.ConsumeBool() ? std::optional<std::int64_t>(input.ConsumeIntegralInRange(0, 999)) : std::nullopt;
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: {
      ReadOperation read(unit);
      if (read.readUnit(link).ok()) (void)read.finish(password);
      break;
    }
    case 1: {
      WriteOperation write(unit, *unit.description);
      if (write.prepare().ok() && write.readUnit(link).ok()) (void)write.finish(link, password);
      break;
    }
    default: {
      PasswordOperation psw(unit);
      if (psw.readUnit(link).ok()) (void)psw.finish(link, password, input.ConsumeIntegralInRange(0, 999));
      break;
    }
  }
}

NfcEvent chooseFlow(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0: return NfcEvent_StartSearchSession{};
    case 1: return NfcEvent_StartTestSession{};
    default: return NfcEvent_ReadValue{};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setLogSink([](const std::string&) {});
  FlavorDefaults = OrvUsbDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The same bytes as a tag's memory that may hold an NDEF message.
  const std::span<const std::uint8_t> memory(data, size);
  ndef::messageEnd(memory.first(std::min(size, ndef::kProbeBytes)));
  if (const auto payload = ndef::firstRecordValue(memory); payload && payload->size() > size) std::abort();

  FuzzedDataProvider input(data, size);
  FuzzedTag tag(input);
  if (input.ConsumeBool()) {
    runOperation(input, tag);
    return 0;
  }
  ManualScheduler scheduler;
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
  return 0;
}
