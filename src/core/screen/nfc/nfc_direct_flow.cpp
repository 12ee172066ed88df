// The direct flows: a device's configuration read, written (the answer read
// after a pause, or awaited on a new presentation), and read before a
// password change, which is then written.

#include <exception>
#include <string>

#include "global_var.h"
#include "i18n/strings.h"
#include "screen/nfc/bloc_nfc.h"
#include "screen/nfc/nfc_log_text.h"
#include "utils/crc16.h"
#include "utils/debug_console.h"
#include "utils/hex_text.h"

namespace {

using nfc_log::flag;
using nfc_log::kTag;

// Reads a device's configuration from the tag and, when writing_ is set, sends the prepared image
// in buffWR_ back over it. A frame must pass the size, CRC, device and version checks before it is
// delivered or overwritten. The device's answer to a write is awaited on the same presentation
// after a pause, or in a later session, unless skipAck_ ends the operation early. Requested
// device, buffers and time marks are members shared by these steps, so each step relies on what
// the previous one left there.
constexpr const char* kPswStartFailed = "Exception while NFC psw writing";

}  // namespace

void NfcBloc::directFlow(const DirectRequest& request) {
  logInfo("NfcBloc-> Start Nfc DIRECT READ", kTag);
  // Kept in a member because later steps read it: writeOverFrame after a configuration write, and
  // writePassword, which gets no request of its own.
  skipAck_ = request.jumpNfcAck;
  logInfo(std::string(skipAck_ ? "ACK Dialog is bypassed! (" : "ACK Dialog is NOT bypassed! (") + flag(skipAck_) + ")",
          kTag);
  logInfo("Timeout is bypassed", kTag);
  const std::string waiting = request.kind == DirectKind::read ? t().reading : t().writing;
  // The request is captured by copy, since the handler runs after this method has returned.
  beginSession(
      waiting, [this, request](const NfcTag&) { onDirectTag(request); },
      cancelOnPlatformError(),
      t().errorunknown);
}

void NfcBloc::onDirectTag(const DirectRequest& request) {
  timeMarks_ = TimeMarks{};
  timeMarks_.tagFound = scheduler_.now();
  const int n = writecfgHeader().payloadLenght();
  // The layout's payload length plus 16 bytes of header: a payload of 100 means 116 bytes are
  // read.
  const NfcBytes frame = readNfcRaw(static_cast<std::size_t>(n) + 16);
  logInfo("NfcBloc-> Stop Nfc DIRECT READ", kTag);
  if (frame.empty()) {
    stopSessionWithError(t().wrongsomething);
    emit(NfcState_CommKO{t().errorwhilereading});
    return;
  }
  stopSessionWithSuccess(t().readcompleted);  // the tag stays usable

  // A read before a password change skips the firmware comparison, but still goes through
  // checkConfigFrame below.
  if (request.kind != DirectKind::readForPsw && !firmwareFits(frame, request)) return;

  // Stored before the checks, so a frame rejected below still stays in readBuffer_. When writing,
  // writeOverFrame fills the buffer with the outgoing frame instead.
  if (!writing_) {
    readBuffer_ = frame;
    logInfo("NfcBloc-> I'm reading only", kTag);
  }
  if (!checkConfigFrame(frame, false)) return;

  if (writing_) {
    writeOverFrame(frame, n);
    return;
  }

  if (request.kind == DirectKind::readForPsw) {
    logWarning("reading for password", kTag);
    emit(NfcState_ReadForPsw{readBuffer_});
    return;
  }

  deliverReadFrame(frame);
}

// The firmware release against the request: a new-library model needs at
// least fwMin, an old one at most; otherwise the other model of the pair
// answered. False when a final state was emitted.
bool NfcBloc::firmwareFits(const NfcBytes& frame, const DirectRequest& request) {
  // Must come before getFWrel, which needs the firmware bytes to be present.
  if (frame.size() <= kNfcFwRelOffset) {
    // Too short to carry a firmware release, let alone an image.
    logError("frame of " + std::to_string(frame.size()) + " bytes", kTag);
    emit(NfcState_CommKO{t().wrongdatasize});
    return false;
  }
  const int deviceFw = getFWrel(frame);
  logInfo("Checking newLib: support=" + flag(request.supportNewLib) + " fwmin=" + std::to_string(request.fwMin) +
              " devicefw=" + std::to_string(deviceFw),
          kTag);
  // The limit itself passes for both kinds. With fwMin 20, a new-library request rejects 19 and
  // accepts 20, while an old-library one accepts 20 and rejects 21.
  const bool wrong = request.supportNewLib ? deviceFw < request.fwMin : deviceFw > request.fwMin;
  if (wrong) {
    logWarning("something is wrong!", kTag);
    // The two models of a pair have IDs x and x * 10, the new-library one being x * 10. The state
    // takes the required name, the found name and the found ID: for x = 12, a new-library request
    // reports 120 as required and 12 as found, and an old-library request the reverse.
    const int x = requestedDevice_;
    const std::string nameX = nameOrUnknown(x);
    const std::string nameX10 = nameOrUnknown(x * 10);
    if (request.supportNewLib) {
      emit(NfcState_WrongDevice{nameX10, nameX, x});
    } else {
      emit(NfcState_WrongDevice{nameX, nameX10, x * 10});
    }
    return false;
  }
  logInfo("all ok!", kTag);
  return true;
}

// A direct write: the prepared image goes over the frame just read, unless
// the device is locked or the image does not fit the layout.
void NfcBloc::writeOverFrame(const NfcBytes& frame, int n) {
  timeMarks_.writeStarted = scheduler_.now();
  NfcGeneralHeader& header = writecfgHeader();
  header.setDeviceID(requestedDevice_);
  // A copy, because the later steps report this image as the written content after the pause, when
  // buffWR_ may have changed.
  const NfcBytes written = buffWR_;
  readBuffer_ = buildConfigFrame(header, written);
  // The payload is the image plus its two CRC bytes, so a payload of 100 needs an image of exactly
  // 98 bytes.
  if (written.size() + 2 != static_cast<std::size_t>(n)) {
    // An image of another size than the layout's would go out cut short
    // or with its CRC in the wrong place.
    logError("image of " + std::to_string(written.size()) + " bytes for a layout of " + std::to_string(n - 2), kTag);
    emit(NfcState_CommKO{t().wrongdatasize});
    return;
  }
  // A non-zero password in the frame just read means locked. The state carries both that frame and
  // the prepared one, so the write can still be made later.
  if (NfcGeneralHeader::getPSW(frame) != 0) {
    logWarning("device is locked: nothing written", kTag);
    stopSessionWithSuccess(t().readcompleted);
    emit(NfcState_ReadForPsw_iOS{frame, readBuffer_});
    return;
  }
  // The CRC closes the frame with its low byte first: 0x34 then 0x12 reads as 0x1234.
  const unsigned crc = readBuffer_[readBuffer_.size() - 2] + readBuffer_[readBuffer_.size() - 1] * 256u;
  logInfo("NfcBloc-> Write CFG CRC: 0x" + hex4(crc), kTag);
  const bool ok = writeNfcRaw(readBuffer_, static_cast<std::size_t>(n) + 16);
  timeMarks_.writeFinished = scheduler_.now();
  if (!ok) {
    stopSessionWithError(t().wrongsomething);
    emit(NfcState_CommKO{t().errorwaitingack});
    return;
  }
  // Without the acknowledgement, a successful tag write alone counts as written; the device's own
  // verdict is not read.
  if (skipAck_) {
    stopSessionWithSuccess(t().ok);
    emit(NfcState_WrittenContent{written});
    return;
  }
  // The device needs a moment to take the frame; wait without blocking.
  later(kAnswerDelay, [this, written] { readAnswerAfterWrite(written); });
}

void NfcBloc::readAnswerAfterWrite(const NfcBytes& written) {
  awaitAnswer([this, written](const std::optional<NfcBytes>& awaited) {
    // Marked before the result is examined, so an unanswered wait also gets its end time.
    timeMarks_.answerRead = scheduler_.now();
    if (!awaited) return endUnanswered();
    takeWriteAnswer(written, *awaited);
  });
}

void NfcBloc::takeWriteAnswer(const NfcBytes& written, const NfcBytes& answer) {
  if (answer.empty()) {
    stopSessionWithError(t().wrongsomething);
    emit(NfcState_CommKO{t().errorwhilewriting});
    return;
  }
  stopSessionWithSuccess(t().ok);
  logInfo("NfcBloc-> answer " + maskedFrameText(answer), kTag);
  Crc16Helper::checkCrc16(answer);
  // An answer of five bytes or fewer has no direction byte; -1 stands for that and falls to the
  // "not ok" branch.
  const int direction = answer.size() > 5 ? answer[5] : -1;
  if (direction == kNfcDirectionDone) {
    logSuccess("NfcBloc-> ACK ok", kTag);
    emit(NfcState_WrittenContent{written});
  } else {
    logError("NfcBloc-> ACK not ok (" + std::to_string(direction) + ")", kTag);
    emit(NfcState_CRCerror{});
  }
}

// Expects a frame that has passed checkConfigFrame, since byte 5 is read without a size check
// here.
void NfcBloc::deliverReadFrame(const NfcBytes& frame) {
  const int direction = frame[5];
  if (direction == kNfcDirectionDone || direction == 1) {
    logInfo("Take all buffer", kTag);
    emit(NfcState_ReadedContent{frame});
  } else {
    logWarning("Direction is from wrong device", kTag);
    emit(NfcState_PreviousOpError{});
  }
}

// Each failing check emits its own final state before returning false, so a caller only has to
// return. The order matters: size first because the later checks index into the frame, then CRC so
// that the ID and versions are not judged from damaged bytes.
bool NfcBloc::checkConfigFrame(const NfcBytes& frame, bool throughBridge) {
  const int n = writecfgHeader().payloadLenght();
  // Compared as signed numbers; unsigned, a payload below 2 would wrap to a huge limit.
  if (static_cast<long>(frame.size()) < static_cast<long>(n) - 2) {
    logError("frame of " + std::to_string(frame.size()) + " bytes, payload " + std::to_string(n), kTag);
    emit(NfcState_CommKO{t().wrongdatasize});
    return false;
  }
  // A damaged image must not be loaded, nor decide whether to write.
  if (!configFrameCrcMatches(frame, n)) {
    emit(NfcState_CRCerror{});
    return false;
  }
  if (!CheckID(frame, requestedDevice_)) {
    emitWrongDevice(frame, throughBridge);
    return false;
  }
  if (!CheckHWFW(frame)) {
    logError("wrong HW or FW version", kTag);
    emit(NfcState_UnKwnownError{});
    return false;
  }
  return true;
}

void NfcBloc::emitWrongDevice(const NfcBytes& frame, bool throughBridge) {
  logWarning("wrong device", kTag);
  const std::string requiredName = nameOrUnknown(requestedDevice_);
  logInfo("Required device: " + requiredName, kTag);
  const int foundId = frame[1];
  std::string foundName;
  // IDs from 200 up are not looked up by name; the flavour's similar-device name is shown with the
  // "or similar" text, chosen by whether device 101 was requested.
  if (foundId >= 200) {
    foundName = (requestedDevice_ == 101 ? FlavorDefaults.similarDeviceName101 : FlavorDefaults.similarDeviceNameOther) +
                t().or_similar;
    logWarning("I'm not confident here", kTag);
  } else {
    foundName = nameOrUnknown(foundId);
  }
  if (throughBridge) {
    emit(NfcState_WrongDeviceToBRDG{requiredName, foundName, foundId});
  } else {
    emit(NfcState_WrongDevice{requiredName, foundName, foundId});
  }
}

void NfcBloc::writePassword(int password) {
  logInfo("NfcBloc-> Start Nfc Write password Session for real", kTag);
  emit(NfcState_OpInProgress{t().pswwriting});
  beginSession(
      t().pswwriting,
      [this, password](const NfcTag&) {
        NfcGeneralHeader& header = setPswHeader();
        header.setDeviceID(kNfcSpecialDeviceId);
        const NfcBytes frame = buildPasswordFrame(header, password);
        // The frame goes out before any answer is awaited, so a failed send ends here as an error
        // and leaves no wait running.
        if (!SendSpecialCmd(frame)) {
          // Nothing reached the device: never report the password as set.
          stopSessionWithError(t().wrongsomething);
          emit(NfcState_CommKO{t().errorwaitingack});
          return;
        }
        if (skipAck_) {
          stopSessionWithSuccess(t().pswwritten);
          emit(NfcState_OpDone{});
          return;
        }
        awaitAnswer([this, password](const std::optional<NfcBytes>& awaited) {
          if (!awaited) return endUnanswered();
          const NfcBytes& answer = *awaited;
          if (answer.empty()) {
            logError("ACK is null", kTag);
          } else if (answer.size() >= 2 && answer[1] * 256 + answer[0] == (password & 0xFFFF)) {
            stopSessionWithSuccess(t().pswwritten);
            emit(NfcState_OpDone{});
            return;
          }
          stopSessionWithSuccess(t().wrongsomething);
          emit(NfcState_CommKO{t().wrongsomething});
        });
      },
      cancelOnPlatformError(),
      kPswStartFailed, true);
}

// Collects the answer to an earlier write on a new tag presentation. Nothing is written here; data
// is only carried along so that the final state can report what was written.
void NfcBloc::waitWriteAck(const NfcBytes& data) {
  logInfo("NfcBloc-> Start Nfc WriteACK Session for real", kTag);
  beginSession(
      t().waiting_device_ack,
      [this, data](const NfcTag&) {
        awaitAnswer([this, data](const std::optional<NfcBytes>& awaited) {
          logInfo("NfcBloc-> Stop WriteACK Session for real", kTag);
          timeMarks_.answerRead = scheduler_.now();
          if (!awaited) return endUnanswered();
          const NfcBytes& answer = *awaited;
          if (answer.empty()) {
            stopSessionWithError(t().wrongsomething);
            emit(NfcState_CommKO{t().errorwhilewriting});
            return;
          }
          stopSessionWithSuccess(t().ackreceived);
          Crc16Helper::checkCrc16(answer);
          const int direction = answer.size() > 5 ? answer[5] : -1;
          if (direction == kNfcDirectionDone) {
            emit(NfcState_WrittenContent{data});
          } else if (direction == kNfcDirectionNotForMe) {
            logWarning("NfcBloc-> device answered <it is not for me>", kTag);
            emit(NfcState_PreviousOpError{});
          } else {
            logError("NfcBloc-> ACK not ok", kTag);
            emit(NfcState_CRCerror{});
          }
        });
      },
      {},
      t().exceptionwr);
}

void NfcBloc::writePreparedFrame(const NfcBytes& frame) {
  logInfo("NfcBloc-> Start Nfc WRITE of the prepared frame", kTag);
  // Copied before the session starts, so the content reported later is the image held at this
  // moment, even if buffWR_ changes while the tag is awaited.
  const NfcBytes written = buffWR_;
  beginSession(
      t().writing,
      [this, frame, written](const NfcTag&) {
        timeMarks_ = TimeMarks{};
        // No read comes first in this flow, so finding the tag and starting the write share one
        // time.
        timeMarks_.tagFound = timeMarks_.writeStarted = scheduler_.now();
        const bool ok = writeNfcRaw(frame, frame.size());
        timeMarks_.writeFinished = scheduler_.now();
        if (!ok) {
          stopSessionWithError(t().wrongsomething);
          emit(NfcState_CommKO{t().errorwaitingack});
          return;
        }
        stopSessionWithSuccess(t().ok);
        // The device needs a moment to take the frame, as after a direct write.
        later(kAnswerDelay, [this, written] { add(NfcEvent_GoToWaitWrAck{written}); });
      },
      cancelOnPlatformError(),
      t().exceptionwr);
}
