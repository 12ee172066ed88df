/*
 * Exchanges images and passwords with a unit through the memory of an NFC tag, where a request and
 * its answer take the same place. Each operation first waits for the tag; it then either treats
 * the image as the tag's plain content or wraps it in a frame, sends that through request() and
 * polls with awaitAnswer() until a predicate accepts what the tag holds. tagFound_ and sent_ last
 * as long as the link: the tag is awaited once, and after a request a cancel, a silent tag or a
 * timeout is reported as notConfirmed, because the unit may have changed. Reading back after a
 * write must therefore use the same link object.
 */
#include "operations/nfc_unit_link.h"

#include <exception>
#include <thread>

#include "models/orv_device_dsp.h"
#include "nfc_management/nfc_answer_timing.h"
#include "nfc_management/nfc_answer_wait.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "utils/cfg_versions.h"
#include "platform/nfc_tag_service.h"
#include "utils/debug_console.h"
#include "utils/link_error.h"

namespace {

constexpr std::string_view kTag = "nfc_unit_link";

// Whole seconds only, the rest is dropped: 2500 ms reads "2 s" and 800 ms reads "0 s".
std::string seconds(std::chrono::milliseconds span) { return std::to_string(span.count() / 1000) + " s"; }

int hexAddress(const std::optional<std::string>& text) {
  if (!text) return NfcGeneralHeader::kDefaultDsqStartAddress;
  try {
    // stol takes an optional 0x prefix and stops at the first character that is no hex digit, so
    // "1F" and "0x1F" both give 31. Text that starts with no number, or one too large for a long,
    // throws and ends in the default address.
    return static_cast<int>(std::stol(*text, nullptr, 16));
  } catch (const std::exception&) {
    return NfcGeneralHeader::kDefaultDsqStartAddress;
  }
}

}  // namespace

NfcTarget nfcTargetOf(const OrvDeviceDsp& description, const cfg_version& layout, int customerId) {
  NfcTarget target;
  target.deviceId = static_cast<int>(description.deviceId);
  target.customerId = customerId;
  target.end = static_cast<int>(layout.end);
  // Bridge and passive tag are set independently of each other. The operations test passiveTag
  // first, so it decides where both hold.
  target.throughBridge = description.type == OrvDeviceType::DSPBRDG;
  target.passiveTag = !description.nfconboard;
  target.dsqStartAddress = hexAddress(description.dsqCfgAddress);
  target.jumpNfcAck = description.jumpNfcAck;
  // Derived from the two flags above, so it has to follow them: firmware is compared only for
  // units that are reached directly and answer in frames.
  target.checkFirmware = !target.throughBridge && !target.passiveTag;
  target.supportNewLib = description.newLib.support;
  target.fwMin = static_cast<int>(description.newLib.fwmin);
  return target;
}

NfcUnitLink::NfcUnitLink(NfcTagChannel& tag, NfcTarget target, const std::atomic<bool>& stop, LinkProgress progress,
                         std::chrono::milliseconds tagPatience)
    : tag_(tag), target_(target), stop_(stop), progress_(std::move(progress)), tagPatience_(tagPatience) {}

// The one place that turns the stop flag into an error. sent_ picks the kind: cancelled promises
// an untouched unit, notConfirmed does not.
void NfcUnitLink::throwIfStopped() const {
  if (!stop_) return;
  throw LinkError(sent_ ? LinkFailure::notConfirmed : LinkFailure::cancelled,
                 sent_ ? "canceled after the request went out" : "canceled before anything was sent");
}

// Sleeps in slices of at most 20 ms so that a stop is noticed soon: 50 ms become about 20, 20 and
// 10. Even a zero span checks the flag once.
void NfcUnitLink::pause(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  for (;;) {
    throwIfStopped();
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
  }
}

void NfcUnitLink::awaitTag() {
  if (tagFound_) return;
  const TagArrival arrival = tag_.awaitTag(stop_, tagPatience_);
  if (arrival != TagArrival::laid) {
    // A stop also ends the wait with an arrival other than laid, so the flag is looked at first;
    // otherwise a cancel would be reported as a missing tag.
    throwIfStopped();
    if (arrival == TagArrival::silent) throw LinkError(LinkFailure::tagLost, "the tag left its first commands unanswered");
    throw LinkError(LinkFailure::noTag, "no tag on the reader within " + seconds(tagPatience_));
  }
  tagFound_ = true;
  logInfo("tag: " + tag_.description(), kTag);
}

bool NfcUnitLink::isConfigFrame(const std::vector<std::uint8_t>& frame) const {
  // The image runs from address 0 to end inclusive. With end = 576 it has 577 bytes and the frame
  // 595, which leaves 18 bytes for what surrounds the image.
  const auto size = static_cast<std::size_t>(target_.end) + 19;
  if (frame.size() < size) return false;
  const int direction = frame[kNfcDirectionOffset];
  if (direction != kNfcDirectionDone && direction != 1) return false;
  // After a request, only a frame announcing the whole image is the unit's:
  // its short answer may be followed by the tool's own image on the tag. What
  // a unit announces otherwise is its own, so a first read does not judge it.
  return !sent_ || NfcGeneralHeader::payloadLenghtOf(frame) == target_.end + 3;
}

// Any full header that is not the tool's own request counts as an answer, whatever its direction;
// judging the content is left to the caller. The size test lets callers index the header without
// checking again.
bool NfcUnitLink::isShortAnswer(const std::vector<std::uint8_t>& frame) const {
  return frame.size() >= NfcGeneralHeader::kSize && !holdsOwnRequest(frame);
}

NfcUnitLink::Awaited NfcUnitLink::awaitAnswer(
    std::size_t count, bool (NfcUnitLink::*answered)(const std::vector<std::uint8_t>&) const) {
  // The deadline is tested only after a read has been judged, so the tag is read at least once,
  // and an answer found by a late last read still counts.
  const auto until = std::chrono::steady_clock::now() + target_.timing.wait;
  for (;;) {
    throwIfStopped();
    std::vector<std::uint8_t> content = tag_.read(count);
    // An empty read ends the wait at once and is not polled again; only content that is not yet
    // the answer is worth another round.
    if (content.empty()) {
      throw LinkError(sent_ ? LinkFailure::notConfirmed : LinkFailure::tagLost, "the tag did not answer a read");
    }
    if ((this->*answered)(content)) return {std::move(content), false};
    if (std::chrono::steady_clock::now() >= until) return {std::nullopt, holdsOwnRequest(content)};
    pause(target_.timing.poll);
  }
}

// Expects a frame that isConfigFrame accepted, since the length is not checked again here. The CRC
// comes first, so a damaged image is reported as such and not as a wrong device.
void NfcUnitLink::checkFrame(const std::vector<std::uint8_t>& frame) {
  if (!configFrameCrcMatches(frame, target_.end + 3)) {
    throw LinkError(LinkFailure::badAnswer, "the image CRC of the unit's frame differs");
  }
  const int answering = frame[kNfcDeviceIdOffset];
  if (answering != target_.deviceId) {
    throw LinkError(LinkFailure::wrongDevice,
                   "device " + std::to_string(answering) + " answered, not " + std::to_string(target_.deviceId),
                   answering);
  }
  const int hardware = frame[kNfcHwRelOffset];
  const int firmware = frame[kNfcFwRelOffset];
  if (hardware == 0 || firmware == 0) {
    throw LinkError(LinkFailure::badAnswer, "the frame gives hardware " + std::to_string(hardware) + " and firmware " +
                                              std::to_string(firmware));
  }
  if (target_.checkFirmware) {
    // With fwMin 5, an entry with library support takes firmware 5 and up and refuses 4; an entry
    // without it takes 5 and below and refuses 6.
    const bool fits = target_.supportNewLib ? firmware >= target_.fwMin : firmware <= target_.fwMin;
    if (!fits) {
      // The other model of the library pair answered.
      const int found = target_.supportNewLib ? target_.deviceId : target_.deviceId * 10;
      throw LinkError(LinkFailure::wrongDevice,
                     "firmware " + std::to_string(firmware) + " belongs to device " + std::to_string(found), found);
    }
  }
}

std::vector<std::uint8_t> NfcUnitLink::readImage() {
  awaitTag();
  if (progress_) progress_(LinkPhase::reading, 0, 1);
  // A passive tag has no frame, so neither CRC nor device id nor firmware is checked on this path.
  if (target_.passiveTag) {
    std::vector<std::uint8_t> image = tag_.read(static_cast<std::size_t>(target_.end) + 1);
    if (image.empty()) {
      throw LinkError(sent_ ? LinkFailure::notConfirmed : LinkFailure::tagLost, "the tag did not answer a read");
    }
    if (progress_) progress_(LinkPhase::reading, 1, 1);
    return image;
  }
  const auto size = static_cast<std::size_t>(target_.end) + 19;
  const Awaited awaited = awaitAnswer(size, &NfcUnitLink::isConfigFrame);
  const std::optional<std::vector<std::uint8_t>>& frame = awaited.answer;
  if (!frame) {
    const std::string detail = "the tag held no configuration frame of the unit within " + seconds(target_.timing.wait);
    // sent_ goes before the own-request case: after a write, a timeout leaves the result open
    // whatever the tag still holds.
    if (sent_) throw LinkError(LinkFailure::notConfirmed, detail);
    // A request of an earlier exchange the device has not taken yet.
    if (awaited.ownRequest) throw LinkError(LinkFailure::notAnsweredYet, detail + ": it still holds a request of the tool");
    throw LinkError(LinkFailure::badAnswer, detail);
  }
  checkFrame(*frame);
  if (progress_) progress_(LinkPhase::reading, 1, 1);
  // Cuts out the end + 1 image bytes, so callers get the same layout as from a passive tag.
  return std::vector<std::uint8_t>(frame->begin() + static_cast<std::ptrdiff_t>(kNfcImageOffset),
                                   frame->begin() + static_cast<std::ptrdiff_t>(kNfcImageOffset) + target_.end + 1);
}

std::optional<std::vector<std::uint8_t>> NfcUnitLink::request(const std::vector<std::uint8_t>& frame, bool awaitAck,
                                                              std::chrono::milliseconds delay) {
  throwIfStopped();
  // Set before the write, so that a write cut short, or one that throws, already counts as sent.
  // Only TagWrite::nothing takes it back, because no byte left the reader.
  sent_ = true;
  switch (tag_.write(frame)) {
    case TagWrite::written:
      break;
    case TagWrite::nothing:
      sent_ = false;
      throw LinkError(LinkFailure::tagLost, "the tag stopped answering before the request went out");
    case TagWrite::cut:
      throw LinkError(LinkFailure::notConfirmed, "the tag did not take the whole request");
  }
  if (!awaitAck) return std::nullopt;
  // From here on a cancel is reported as notConfirmed, during this pause as well as while polling.
  pause(delay);
  return awaitAnswer(NfcGeneralHeader::kSize, &NfcUnitLink::isShortAnswer).answer;
}

void NfcUnitLink::writeImage(const std::vector<std::uint8_t>& image) {
  awaitTag();
  if (progress_) progress_(LinkPhase::writing, 0, 1);
  if (target_.passiveTag) {
    request(image, false, std::chrono::milliseconds(0));
    if (progress_) progress_(LinkPhase::writing, 1, 1);
    return;
  }
  NfcGeneralHeader header = target_.throughBridge ? WritecfgBRDGHeader() : writecfgHeader();
  header.setCustomerID(target_.customerId);
  header.setDeviceID(target_.deviceId);
  header.SetCFGsize(target_.end);
  if (target_.throughBridge) {
    header.SetValue(header.payloadLenght() - 2);
    header.SetDSQstartAddress(target_.dsqStartAddress);
  }
  // The bridge and units that skip the acknowledgement leave no answer: the read-back confirms.
  const bool acknowledged = !target_.throughBridge && !target_.jumpNfcAck;
  const std::optional<std::vector<std::uint8_t>> answer =
      request(buildConfigFrame(header, image), acknowledged, target_.timing.delay);
  // Without an acknowledgement, returning means only that the tag took every byte. The caller has
  // to call readImage() to learn whether the unit took the image.
  if (acknowledged) {
    if (!answer) {
      throw LinkError(LinkFailure::notConfirmed, "no answer to the write within " +
                                                   seconds(target_.timing.delay + target_.timing.wait));
    }
    const int direction = (*answer)[kNfcDirectionOffset];
    logInfo("write answered with direction " + std::to_string(direction), kTag);
    if (direction != kNfcDirectionDone) {
      throw LinkError(LinkFailure::notConfirmed, "the unit did not take the write (direction " +
                                                   std::to_string(direction) + ")");
    }
  }
  if (progress_) progress_(LinkPhase::writing, 1, 1);
}

// Framed units get the password alone in a command of its own, and `image` is left unused; a
// passive tag can only take the password as part of the whole image.
void NfcUnitLink::writeUserPassword(const std::vector<std::uint8_t>& image, int password) {
  if (target_.passiveTag) return writeImage(image);
  awaitTag();
  if (progress_) progress_(LinkPhase::writing, 0, 1);
  NfcGeneralHeader header = setPswHeader();
  header.setCustomerID(target_.customerId);
  header.setDeviceID(kNfcSpecialDeviceId);
  // Unlike in writeImage, a bridge does not lift the acknowledgement here: only jumpNfcAck does.
  const bool acknowledged = !target_.jumpNfcAck;
  const std::optional<std::vector<std::uint8_t>> answer =
      request(buildPasswordFrame(header, password), acknowledged, std::chrono::milliseconds(0));
  if (acknowledged) {
    if (!answer) throw LinkError(LinkFailure::notConfirmed, "no answer to the password within " +
                                                              seconds(target_.timing.wait));
    // The unit echoes the password it now holds.
    if ((*answer)[0] + (*answer)[1] * 256 != password) {
      throw LinkError(LinkFailure::notConfirmed, "the unit's answer holds another password");
    }
  }
  if (progress_) progress_(LinkPhase::writing, 1, 1);
}
