#pragma once
// The factory screens' NFC exchanges: one frame per tag session, written
// while the tag is in the field, then the device's answer awaited (a tag left
// on the reader holds the request until the device has answered); the
// upgrade's two steps, each answered by the device, with a five-second pause
// after each. A step counts only when the device answered it done, never when
// the tag took the frame. The tag commands run off the UI thread (the
// service's "Then" forms); nothing blocks.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "nfc_management/nfc_map_memory_v1.h"
#include "platform/nfc_tag_service.h"
#include "platform/scheduler.h"

// How an exchange ended: what the station may do next depends on it.
enum class FactoryAnswer {
  done,      // the device answered that it carried the command out
  refused,   // the device answered otherwise: it did not
  silent,    // no answer in time: it may or may not have taken the command
  notTaken,  // the tag did not take the frame, or the session failed
};

// What the station says of an exchange that did not end done.
std::string factoryAnswerText(FactoryAnswer answer);

class CollaudoNfcLink {
 public:
  using Done = std::function<void(FactoryAnswer answer)>;
  // Builds the frame once the tag is in the field.
  using FrameBuilder = std::function<NfcBytes()>;

  static constexpr std::chrono::milliseconds kUpgradePause{5000};

  CollaudoNfcLink(NfcTagService& service, Scheduler& scheduler);
  ~CollaudoNfcLink();
  CollaudoNfcLink(const CollaudoNfcLink&) = delete;
  CollaudoNfcLink& operator=(const CollaudoNfcLink&) = delete;

  // Opens a session; when a tag is presented: frame = build(), send it, await
  // the device's 16-byte answer, stop the session, let the tag go, done.
  // Throws when the session cannot start (done is then never called).
  void exchange(FrameBuilder build, Done done, const std::string& waitingText = {});
  // Upgrade steps 0 and 1, each in its own session and followed by the pause.
  // Throws when the first session cannot start.
  void upgrade(Done done);
  // Drops whatever is pending (a session's handlers, a pause); done is not called.
  void cancel();

 private:
  void upgradeStep(int step, Done done);
  // Writes the frame to the tag, then awaits the device's answer (awaitAnswer);
  // a frame the tag did not take finishes the exchange as not taken.
  void send(std::uint64_t tag, const NfcBytes& frame, const std::function<bool()>& valid, Done done);
  // A session the platform ended with an error: not taken, unless superseded.
  static NfcTagService::ErrorHandler sessionError(std::function<bool()> valid, Done done);
  // The device's answer to the frame sent, awaited (awaitDeviceAnswer), then finish.
  void awaitAnswer(std::uint64_t tag, std::function<bool()> valid, Done done);
  void finish(std::uint64_t tag, FactoryAnswer answer, const Done& done);
  // Guards a handler: false once this link is gone or the work was superseded.
  std::function<bool()> guard();

  NfcTagService& service_;
  Scheduler& scheduler_;
  std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};
