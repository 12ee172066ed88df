/*
 * Simulates the far side of the NFC frame exchange around image_, the configuration bytes. For a
 * device or bridge, writeRaw() gives the frame to takeFrame(), which may change the image and
 * leaves a reply in answer_; readRaw() then shows the tool's own request, the reply or the
 * configuration frame, depending on how many reads have passed. A passive tag just stores and
 * returns raw bytes. Reads and writes need a held tag, which comes from startSession() followed by
 * present(), or from a channel's awaitTag().
 */
#include "scripted_nfc_peer.h"

#include <algorithm>
#include <thread>

#include "utils/crc16.h"

namespace {
constexpr int kReadCommand = 100;
constexpr int kWriteCommand = 101;
constexpr int kAskIdCommand = 103;
constexpr int kPasswordCommand = 105;
}  // namespace

// `end` is the last index of the image, hence the one extra byte; it must be at least 23, because
// the password bytes are set below.
ScriptedNfcPeer::ScriptedNfcPeer(int deviceId, int end, int customerId)
    : deviceId_(deviceId), frameDeviceId_(deviceId), customerId_(customerId), image_(static_cast<std::size_t>(end) + 1) {
  // A repeatable pattern in which neighbours differ (3, 10, 17, ...), wrapping at 256: index 36
  // gives 255, index 37 gives 6.
  for (std::size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
  image_[2] = 1;   // hardware release (frame byte 18)
  image_[3] = 20;  // firmware release (frame byte 19)
  image_[22] = 0;  // user password (frame bytes 38, 39)
  image_[23] = 0;
}

void ScriptedNfcPeer::lockWith(int password) {
  // Low byte first: 1234 is 0x04D2 and is stored as D2, 04.
  image_[22] = static_cast<std::uint8_t>(password & 0xFF);
  image_[23] = static_cast<std::uint8_t>((password >> 8) & 0xFF);
}

NfcBytes ScriptedNfcPeer::answerHeader(int deviceId, int command, int direction) const {
  return NfcGeneralHeader(1, deviceId, customerId_, command, 1, direction, 0).bytes();
}

NfcBytes ScriptedNfcPeer::configFrame() const {
  // A bridge shows the id of the device attached to it; an attached id of 0 means none, and its
  // own id is used.
  return configFrameOf(side_ == Side::bridge && attachedId_ ? attachedId_ : frameDeviceId_);
}

NfcBytes ScriptedNfcPeer::configFrameOf(int deviceId) const {
  // The announced payload includes the two CRC bytes: an image of 40 bytes announces 42. A test
  // may announce another length, which leaves the real frame size as it is.
  NfcGeneralHeader header(1, deviceId, customerId_, kReadCommand, 1, frameDirection_,
                          announcedPayload_.value_or(static_cast<int>(image_.size()) + 2));
  // Sized up front and filled in place (growing it makes GCC 12 warn falsely).
  const NfcBytes head = header.bytes();
  NfcBytes frame(head.size() + image_.size() + 2);
  // The inner copy returns the position just after the header, where the image starts.
  std::copy(image_.begin(), image_.end(), std::copy(head.begin(), head.end(), frame.begin()));
  std::uint16_t crc = Crc16Helper::compute(image_.data(), image_.size());
  if (corruptCrc_) crc ^= 0x5A5A;
  frame[frame.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
  frame[frame.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
  // Cut last, so the header still announces the full length.
  if (truncateTo_ && *truncateTo_ < frame.size()) frame.resize(*truncateTo_);
  return frame;
}

bool ScriptedNfcPeer::present() {
  if (!sessionOpen_ || !onDiscovered_) return false;
  heldHandle_ = nextHandle_++;
  NfcTag tag;
  tag.handle = *heldHandle_;
  tag.description = "{type: ISO 14443, id: 04:A2:19:" + std::to_string(tag.handle) + "}";
  tag.firstNdefRecordValue = ndef_;
  // One tag per session: the handler runs once.
  DiscoveryHandler handler = std::move(onDiscovered_);
  // Emptied before the call, because the handler may start another session, whose own handler must
  // not be wiped afterwards.
  onDiscovered_ = nullptr;
  handler(tag);
  return true;
}

bool ScriptedNfcPeer::raisePlatformError(const std::string& text) {
  if (!sessionOpen_) return false;
  // Closed before the handler runs, so the handler finds no session open and can start a new one.
  sessionOpen_ = false;
  onDiscovered_ = nullptr;
  ErrorHandler handler = std::move(onError_);
  onError_ = nullptr;
  if (handler) handler(text);
  return true;
}

void ScriptedNfcPeer::startSession(DiscoveryHandler onDiscovered, const std::string& waitingText,
                                   ErrorHandler onError) {
  if (failStart_) {
    // Refuses one session only, and leaves a held tag and the handlers as they were.
    failStart_ = false;
    throw NfcSessionError("scripted: session refused");
  }
  heldHandle_.reset();  // a new session lets the old tag go
  // A device puts its configuration frame back on the tag between sessions
  // (unless the test placed an answer); the bridge keeps its answer for the
  // identification's second presentation.
  if (side_ == Side::device) putFrameBack();
  sessionOpen_ = true;
  onDiscovered_ = std::move(onDiscovered);
  onError_ = std::move(onError);
  ++sessionsStarted_;
  waitingTexts_.push_back(waitingText);
}

void ScriptedNfcPeer::stopSession(const std::string& text, bool isError) {
  stops_.push_back({text, isError});
  // The held tag stays readable after this; releaseTag() or the next session lets it go.
  sessionOpen_ = false;
  onDiscovered_ = nullptr;
  onError_ = nullptr;
}

NfcBytes ScriptedNfcPeer::readRaw(std::size_t count) {
  std::lock_guard lock(mutex_);
  // Counted before any check, so reads that return nothing count too.
  readCounts_.push_back(count);
  if (!available_ || !heldHandle_) return {};
  // A value of 2 lets two reads through and silences the third and later ones.
  if (silentFromRead_ && readCounts_.size() > *silentFromRead_) return {};
  NfcBytes content;
  // A negative setting means the device never takes the request, so the tool keeps reading back
  // its own frame.
  const bool stillOwnRequest = answerAfterReads_ < 0 || readsBeforeAnswer_ > 0;
  if (side_ == Side::passiveTag) {
    content = image_;
  } else if (answer_ && stillOwnRequest && !lastWrite_.empty()) {
    // With a delay of 3, three reads return the request and the fourth returns the answer.
    if (readsBeforeAnswer_ > 0) --readsBeforeAnswer_;
    content = lastWrite_;
  } else if (answer_) {
    content = *answer_;
    const int command = content[3];
    const bool stored = command == kWriteCommand || command == kPasswordCommand;
    // Once a write or password answer has been read frameBackAfter_ times it is dropped, and the
    // next read gets the configuration frame with the new image. A negative value keeps the
    // answer.
    if (stored && frameBackAfter_ >= 0 && ++answerReads_ >= frameBackAfter_) answer_.reset();
  } else {
    content = configFrame();
  }
  // May return fewer bytes than asked for, never more.
  content.resize(std::min(content.size(), count));
  return content;
}

bool ScriptedNfcPeer::writeRaw(const NfcBytes& bytes) {
  std::lock_guard lock(mutex_);
  if (!available_ || !heldHandle_ || refuseWrites_) return false;
  writes_.push_back(bytes);
  if (side_ == Side::passiveTag) {
    // A longer write is clipped to the image; a shorter one leaves the remaining bytes unchanged.
    const auto stored = static_cast<std::ptrdiff_t>(std::min(bytes.size(), image_.size()));
    if (storesWrites_) std::copy(bytes.begin(), bytes.begin() + stored, image_.begin());
    return true;
  }
  lastWrite_ = bytes;
  readsBeforeAnswer_ = answerAfterReads_;
  answerReads_ = 0;
  // The answer is worked out now and only its showing is delayed, so the image can change before
  // the tool reads the result.
  takeFrame(bytes);
  return true;
}

void ScriptedNfcPeer::takeFrame(const NfcBytes& bytes) {
  if (bytes.size() < 16) {
    answer_ = answerHeader(deviceId_, 0, 0x00);
    return;
  }
  // The header's CRC covers its first 14 bytes and follows them low byte first: 0x1234 is stored
  // as 34, 12.
  const bool headerOk = Crc16Helper::compute(bytes.data(), 14) == bytes[14] + bytes[15] * 256;
  const int command = bytes[3];
  if (side_ == Side::bridge && command == kAskIdCommand && bytes[8] == 48) {
    answer_ = answerHeader(attachedId_, kAskIdCommand, headerOk ? identifyDirection_ : 0x00);
    return;
  }
  // 16 header bytes, two for the password and two for its own CRC.
  if (command == kPasswordCommand && bytes.size() == 20) {
    const bool crcOk = Crc16Helper::compute(bytes.data() + 16, 2) == bytes[18] + bytes[19] * 256;
    const bool accepted = headerOk && crcOk && bytes[1] == 252;
    if (accepted) {
      image_[22] = bytes[16];
      image_[23] = bytes[17];
    }
    // A refused password leaves the stored one alone, and the echo below then shows the old one.
    NfcBytes answer = answerHeader(deviceId_, kPasswordCommand, accepted ? kNfcDirectionDone : 0x00);
    // The device echoes the password it now has in the first two bytes.
    answer[0] = image_[22];
    // Flipping one bit guarantees that the echo differs from the stored password.
    answer[1] = static_cast<std::uint8_t>(image_[23] ^ (echoWrongPassword_ ? 0x40 : 0));
    answer_ = answer;
    return;
  }
  if (command == kWriteCommand) {
    const std::size_t payload = bytes[6] + bytes[7] * 256u;
    // The sizes are checked before the CRC, which would otherwise run over a wrong range. An image
    // of 40 bytes needs a payload of 42 and a frame of 58 bytes.
    const bool sized = payload >= 3 && bytes.size() == payload + 16 && payload - 2 == image_.size();
    const bool crcOk = sized && Crc16Helper::compute(bytes.data() + 16, payload - 2) ==
                                    bytes[bytes.size() - 2] + bytes[bytes.size() - 1] * 256;
    int direction = 0x00;
    // Damage is judged before the address, so a broken frame for another device is answered 0x00
    // and not as misaddressed.
    if (!headerOk || !crcOk) {
      direction = 0x00;
    } else if (bytes[1] != (side_ == Side::bridge && attachedId_ ? attachedId_ : deviceId_)) {
      direction = kNfcDirectionNotForMe;
    } else {
      direction = kNfcDirectionDone;
      // The bridge hands the image on to the device behind it.
      if (storesWrites_) image_.assign(bytes.begin() + 16, bytes.end() - 2);
    }
    // Replaces only the reply; an accepted image has already been stored.
    if (answerDirection_) direction = *answerDirection_;
    answer_ = answerHeader(deviceId_, kWriteCommand, direction);
    return;
  }
  // A factory command addressed to any device is carried out.
  const bool special = headerOk && bytes[1] == kNfcSpecialDeviceId;
  answer_ = answerHeader(deviceId_, command, answerDirection_.value_or(special ? kNfcDirectionDone : 0x00));
}

namespace {

class PeerChannel : public NfcTagChannel {
 public:
  explicit PeerChannel(ScriptedNfcPeer& peer) : peer_(peer) {}
  TagArrival awaitTag(const std::atomic<bool>& stop, std::chrono::milliseconds patience) override {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!stop && !peer_.tagOnReader() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The hold comes last, because it takes a new handle and may put the frame back; it must not
    // happen when waiting was stopped or ran out.
    const bool laid = !stop && peer_.tagOnReader() && peer_.isAvailable() && peer_.holdForChannel();
    return laid ? TagArrival::laid : TagArrival::none;
  }
  NfcBytes read(std::size_t count) override {
    while (peer_.readsStalled()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return peer_.readRaw(count);
  }
  // A refused write is reported as cut.
  TagWrite write(const NfcBytes& bytes) override { return peer_.writeRaw(bytes) ? TagWrite::written : TagWrite::cut; }
  std::string description() const override { return "scripted tag"; }

 private:
  ScriptedNfcPeer& peer_;
};

}  // namespace

bool ScriptedNfcPeer::holdForChannel() {
  std::lock_guard lock(mutex_);
  // Does for a channel what startSession() and present() do together, without calling a handler.
  heldHandle_ = nextHandle_++;
  if (side_ == Side::device) putFrameBack();
  return true;
}

void ScriptedNfcPeer::putFrameBack() {
  // A device that has not taken the tool's request yet cannot: the tag still holds it.
  const bool requestPending = answer_ && !lastWrite_.empty() && (answerAfterReads_ < 0 || readsBeforeAnswer_ > 0);
  if (requestPending) return;
  // Without a placed answer this empties answer_, and readRaw() falls through to the configuration
  // frame.
  answer_ = std::move(placedAnswer_);
  // Moving from an optional leaves it engaged, so it needs the reset to be used only once.
  placedAnswer_.reset();
}

std::unique_ptr<NfcTagChannel> ScriptedNfcPeer::openChannel(const std::string&) {
  // The channel keeps a reference to this peer, which must outlive it.
  return std::make_unique<PeerChannel>(*this);
}

void ScriptedNfcPeer::releaseTag(std::uint64_t handle) {
  // An outdated handle is ignored, so releasing an earlier tag does not drop the one held now.
  if (heldHandle_ && *heldHandle_ == handle) heldHandle_.reset();
}
