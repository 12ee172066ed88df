#pragma once
// The NFC link to a unit, directly with its NFC memory or through the BRDG-02
// bridge, for the same device operations as USB. It runs on a thread of its
// own: every wait is bounded and ends soon after `stop` is set. A tag left on
// a desktop reader holds the tool's own request until the device answers, so
// every answer is read again until the device has placed it.
//
// Failures throw LinkError with their kind, as on USB.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "nfc_management/nfc_answer_timing.h"
#include "operations/unit_link.h"

class NfcTagChannel;
class OrvDeviceDsp;
class cfg_version;

// The unit an NFC link talks to, from its catalogue entry and layout.
struct NfcTarget {
  int deviceId = 0;
  int customerId = 1;
  int end = 0;                  // the layout's last image address
  bool throughBridge = false;   // a BRDG-02 bridge carries the frames
  bool passiveTag = false;      // no frames: the image lies on the tag as it is
  int dsqStartAddress = 0;      // where the bridge puts the image (bridge only)
  bool jumpNfcAck = false;      // the unit leaves no answer to a write: the read-back confirms
  // Direct units of a library pair: the firmware that belongs to this entry.
  bool supportNewLib = false;
  int fwMin = 0;
  bool checkFirmware = false;
  nfc_timing::NfcAnswerTiming timing;
};

// The target of a model's description and layout, for the flavour's customer.
NfcTarget nfcTargetOf(const OrvDeviceDsp& description, const cfg_version& layout, int customerId);

class NfcUnitLink : public UnitLink {
 public:
  // How long to wait for the tag to be laid on the reader.
  static constexpr std::chrono::milliseconds kTagPatience{std::chrono::minutes(10)};

  NfcUnitLink(NfcTagChannel& tag, NfcTarget target, const std::atomic<bool>& stop, LinkProgress progress = {},
              std::chrono::milliseconds tagPatience = kTagPatience);

  std::vector<std::uint8_t> readImage() override;
  void writeImage(const std::vector<std::uint8_t>& image) override;
  void writeUserPassword(const std::vector<std::uint8_t>& image, int password) override;

 private:
  void awaitTag();
  // What the answer wait found: the tag's content once `answered` holds of
  // it; nothing after the wait, when `ownRequest` tells whether the tag still
  // held the tool's own request then.
  struct Awaited {
    std::optional<std::vector<std::uint8_t>> answer;
    bool ownRequest = false;
  };
  Awaited awaitAnswer(std::size_t count, bool (NfcUnitLink::*answered)(const std::vector<std::uint8_t>&) const);
  bool isConfigFrame(const std::vector<std::uint8_t>& frame) const;
  bool isShortAnswer(const std::vector<std::uint8_t>& frame) const;
  void checkFrame(const std::vector<std::uint8_t>& frame);
  // Sends a request and, unless the unit leaves none, reads its answer.
  std::optional<std::vector<std::uint8_t>> request(const std::vector<std::uint8_t>& frame, bool awaitAck,
                                                   std::chrono::milliseconds delay);
  void pause(std::chrono::milliseconds span);
  void throwIfStopped() const;

  NfcTagChannel& tag_;
  NfcTarget target_;
  const std::atomic<bool>& stop_;
  LinkProgress progress_;
  std::chrono::milliseconds tagPatience_;
  bool tagFound_ = false;
  bool sent_ = false;  // a request has gone out: a cancel no longer leaves the unit untouched
};
