#pragma once
// A scripted NFC peer: the tag the tool talks to, with a device or the BRDG-02
// bridge on its other side. It plays that side of the frames: it places the
// device's configuration frame (header, image, CRC) on the tag, takes the
// tool's configuration and password frames (checking their CRCs and the
// addressed device) and leaves the device's 16-byte answer, and as a bridge it
// answers the identification request. Tests present the tag, raise platform
// errors, and tell it to misbehave: answer as another device or firmware, be
// locked, use another direction byte, cut frames short, not answer.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "nfc_management/nfc_map_memory_v1.h"
#include "platform/nfc_tag_service.h"

class ScriptedNfcPeer : public NfcTagService {
 public:
  enum class Side { device, bridge, passiveTag };

  // A device with an image of end + 1 bytes (hardware 1, firmware 20, no
  // password). `deviceId` is the identifier it answers with and obeys.
  ScriptedNfcPeer(int deviceId, int end, int customerId = 1);

  // ---- The other side --------------------------------------------------------
  void actAsBridge() { side_ = Side::bridge; }
  // A passive tag: the image lies on it as it is, and what is written stays.
  void actAsPassiveTag() { side_ = Side::passiveTag; }
  void answerAs(int deviceId) { frameDeviceId_ = deviceId; }
  void setFirmware(int fw) { image_[3] = static_cast<std::uint8_t>(fw); }
  void setHardware(int hw) { image_[2] = static_cast<std::uint8_t>(hw); }
  void lockWith(int password);
  int password() const {
    std::lock_guard lock(mutex_);
    return image_[22] + image_[23] * 256;
  }
  NfcBytes image() const {
    std::lock_guard lock(mutex_);
    return image_;
  }
  void setImage(NfcBytes image) {
    std::lock_guard lock(mutex_);
    image_ = std::move(image);
  }
  // Direction byte of the configuration frame on the tag (0xAA by default).
  void setFrameDirection(int direction) { frameDirection_ = direction; }
  // The payloadLenght its configuration frame's header announces (by
  // default the image and its CRC).
  void announcePayload(int payloadLenght) { announcedPayload_ = payloadLenght; }
  // The configuration frame on the tag is cut to this many bytes.
  void truncateFrameTo(std::size_t size) { truncateTo_ = size; }
  // The image CRC of the frame on the tag is wrong.
  void corruptFrameCrc() { corruptCrc_ = true; }
  // Reads give nothing (from the first, or from read number `fromRead` on).
  void stopAnswering(std::size_t fromRead = 0) { silentFromRead_ = fromRead; }
  // Writes are refused by the tag.
  void refuseWrites() { refuseWrites_ = true; }
  // Direction of the answer left after a configuration write or a factory
  // command; by default 0xAA when the frame was good and for this device,
  // 0xBB when it was for another device.
  void setAnswerDirection(int direction) { answerDirection_ = direction; }
  // The next session finds a 16-byte answer with this direction on the tag.
  void placeAnswer(int direction) { placedAnswer_ = answerHeader(deviceId_, 101, direction); }
  // A device that takes its time, on a tag left on the reader: after each
  // write the next `reads` reads still find the tool's own request (-1: the
  // device never answers).
  void answerAfterReads(int reads) { answerAfterReads_ = reads; }
  // Once its answer to a write or a password was read this many times, the
  // device puts its configuration frame back on the tag (-1: not before the
  // next session).
  void frameBackAfterAnswerReads(int reads) { frameBackAfter_ = reads; }
  // A device that answers a configuration write as done but keeps its old image.
  void forgetWrites() { storesWrites_ = false; }
  // After a password write the answer echoes another password.
  void echoWrongPassword() { echoWrongPassword_ = true; }
  // Bridge: the device behind it, and the direction of its identification answer.
  void setAttachedDevice(int deviceId) { attachedId_ = deviceId; }
  void setIdentifyDirection(int direction) { identifyDirection_ = direction; }
  // Value of the first NDEF record of the tag (reader test).
  void setNdefValue(std::optional<NfcBytes> value) { ndef_ = std::move(value); }
  void setAvailable(bool available) {
    if (available == available_) return;
    available_ = available;
    availabilityChanged();
  }
  void failNextStart() { failStart_ = true; }

  // ---- What the test does ----------------------------------------------------
  // Presents the tag to the open session; false when no session waits.
  bool present();
  // The platform ends the open session with an error.
  bool raisePlatformError(const std::string& text = "Session invalidated");

  // ---- What happened -----------------------------------------------------------
  struct Stop {
    std::string text;
    bool isError;
    bool operator==(const Stop&) const = default;
  };
  bool sessionOpen() const { return sessionOpen_; }
  bool tagHeld() const { return heldHandle_.has_value(); }
  int sessionsStarted() const { return sessionsStarted_; }
  const std::vector<std::string>& waitingTexts() const { return waitingTexts_; }
  const std::vector<Stop>& stops() const { return stops_; }
  std::vector<std::size_t> readCounts() const {
    std::lock_guard lock(mutex_);
    return readCounts_;
  }
  std::vector<NfcBytes> writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
  }
  // The configuration frame a read finds on the tag (the attached device's
  // behind the bridge).
  NfcBytes configFrame() const;

  // ---- NfcTagService ------------------------------------------------------------
  bool isAvailable() override { return available_; }
  void startSession(DiscoveryHandler onDiscovered, const std::string& waitingText, ErrorHandler onError) override;
  void stopSession(const std::string& text, bool isError) override;
  NfcBytes readRaw(std::size_t count) override;
  bool writeRaw(const NfcBytes& bytes) override;
  void releaseTag(std::uint64_t handle) override;
  // A channel on which the tag lies at once (unless unavailable or taken
  // off the reader): the link's reads and writes are the raw ones. The
  // channel may run on another thread than the test: what it touches is
  // locked.
  std::unique_ptr<NfcTagChannel> openChannel(const std::string& reader) override;
  // The channel's tag is laid on the reader: held, with the device's frame on it.
  bool holdForChannel();
  // Whether a channel finds the tag on the reader (true by default).
  void setTagOnReader(bool onReader) { tagOnReader_ = onReader; }
  bool tagOnReader() const { return tagOnReader_; }
  // Reads through a channel hang until this is cleared (a stalled tag).
  void stallReads(bool stalled) { stalled_ = stalled; }
  bool readsStalled() const { return stalled_; }

 private:
  NfcBytes answerHeader(int deviceId, int command, int direction) const;
  NfcBytes configFrameOf(int deviceId) const;
  void takeFrame(const NfcBytes& bytes);
  // Between sessions: the device's frame (or a placed answer) on the tag again.
  void putFrameBack();

  Side side_ = Side::device;
  int deviceId_;
  int frameDeviceId_;
  int customerId_;
  NfcBytes image_;
  int frameDirection_ = kNfcDirectionDone;
  std::optional<int> announcedPayload_;
  std::optional<std::size_t> truncateTo_;
  bool corruptCrc_ = false;
  std::optional<std::size_t> silentFromRead_;
  bool refuseWrites_ = false;
  std::optional<int> answerDirection_;
  int answerAfterReads_ = 0;
  int readsBeforeAnswer_ = 0;  // left of answerAfterReads_ since the last write
  int frameBackAfter_ = 1;
  int answerReads_ = 0;        // reads of the current answer
  NfcBytes lastWrite_;
  bool echoWrongPassword_ = false;
  bool storesWrites_ = true;
  std::atomic<bool> tagOnReader_{true};
  std::atomic<bool> stalled_{false};
  mutable std::recursive_mutex mutex_;
  int attachedId_ = 0;
  int identifyDirection_ = kNfcDirectionDone;
  std::optional<NfcBytes> ndef_;
  std::atomic<bool> available_{true};
  bool failStart_ = false;

  // What the tag holds now: the configuration frame until the tool writes,
  // then the answer to what it wrote.
  std::optional<NfcBytes> answer_;
  std::optional<NfcBytes> placedAnswer_;

  bool sessionOpen_ = false;
  DiscoveryHandler onDiscovered_;
  ErrorHandler onError_;
  std::optional<std::uint64_t> heldHandle_;
  std::uint64_t nextHandle_ = 1;

  int sessionsStarted_ = 0;
  std::vector<std::string> waitingTexts_;
  std::vector<Stop> stops_;
  std::vector<std::size_t> readCounts_;
  std::vector<NfcBytes> writes_;
};
