#pragma once
// The factory screens' NFC exchanges: one frame per tag session, written with
// NfcBloc::SendSpecialCmd while the tag is in the field; the upgrade's two
// steps with a five-second pause after each, scheduled, never blocking.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nfc_management/nfc_map_memory_v1.h"
#include "platform/nfc_tag_service.h"
#include "platform/scheduler.h"

class NfcBloc;

class CollaudoNfcLink {
 public:
  // ok: the tag took the frame (every frame, for the upgrade).
  using Done = std::function<void(bool ok)>;
  // Builds the frame once the tag is in the field.
  using FrameBuilder = std::function<NfcBytes()>;

  static constexpr std::chrono::milliseconds kUpgradePause{5000};

  // `service` is the one `bloc` talks through.
  CollaudoNfcLink(NfcBloc& bloc, NfcTagService& service, Scheduler& scheduler);
  ~CollaudoNfcLink();
  CollaudoNfcLink(const CollaudoNfcLink&) = delete;
  CollaudoNfcLink& operator=(const CollaudoNfcLink&) = delete;

  // Opens a session; when a tag is presented: frame = build(), send it, read
  // the 16-byte answer when `readAnswer`, stop the session, let the tag go,
  // done. Throws when the session cannot start (done is then never called).
  void exchange(FrameBuilder build, bool readAnswer, Done done, const std::string& waitingText = {});
  // Upgrade steps 0 and 1, each in its own session and followed by the pause.
  // Throws when the first session cannot start.
  void upgrade(Done done);
  // Drops whatever is pending (a session's handlers, a pause); done is not called.
  void cancel();

 private:
  void upgradeStep(int step, Done done);
  // Guards a handler: false once this link is gone or the work was superseded.
  std::function<bool()> guard();

  NfcBloc& bloc_;
  NfcTagService& service_;
  Scheduler& scheduler_;
  std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};
