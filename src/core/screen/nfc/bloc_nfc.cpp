#include "screen/nfc/bloc_nfc.h"

#include <cstdio>
#include <exception>
#include <stdexcept>
#include <type_traits>

#include "global_var.h"
#include "i18n/strings.h"
#include "models/orv_device.h"
#include "models/orv_device_dsp.h"
#include "utils/crc16.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"
#include "utils/overloaded.h"

namespace {

constexpr const char* kTag = "bloc_nfc";

// Texts of this controller that are not in the text catalogue.
constexpr const char* kPswStartFailed = "Exception while NFC psw writing";
constexpr const char* kTagNotReadable = "Tag not readable\n Your device is ok anymore";
constexpr const char* kTempReadFailed = "Error while reading Temp";
constexpr const char* kValueReadCanceled = "Op canceled by user";

std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFFu);
  return text;
}

std::string flag(bool value) { return value ? "true" : "false"; }

std::string sizeText(const NfcBytes& bytes) { return "[" + std::to_string(bytes.size()) + " bytes]"; }

NfcBytes headerOf(const NfcBytes& frame) {
  return NfcBytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(frame.size(), 16)));
}

// The image of a configuration frame: between the 16-byte header and the CRC.
NfcBytes imageOfFrame(const NfcBytes& frame) {
  if (frame.size() < 18) return {};
  return NfcBytes(frame.begin() + 16, frame.end() - 2);
}

// Each byte as the character of that code (Latin-1), written as UTF-8.
std::string textFromCharCodes(const NfcBytes& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::optional<std::string> nameFromDescription(int deviceId) {
  const auto device = OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(deviceId) + ".json");
  if (!device) return std::nullopt;
  return device->name;
}
}  // namespace

// ---- Text forms ---------------------------------------------------------------

std::string describe(const NfcEvent& event) {
  return std::visit(
      Overloaded{
          [](const NfcEvent_StartSession&) { return std::string("NfcEvent_StartSession"); },
          [](const NfcEvent_StartTestSession&) { return std::string("NfcEvent_StartTestSession"); },
          [](const NfcEvent_StartSearchSession&) { return std::string("NfcEvent_StartSearchSession"); },
          [](const NfcEvent_StartReadSession&) { return std::string("NfcEvent_StartReadSession"); },
          [](const NfcEvent_StartWriteSession& e) { return "NfcEvent_StartWriteSession(data: " + sizeText(e.data) + ")"; },
          [](const NfcEvent_ReadDirect& e) {
            return "NfcEvent_ReadDirect(deviceId: " + std::to_string(e.deviceId) + ", jumpNfcAck: " + flag(e.jumpNfcAck) +
                   ", supportNewLib: " + flag(e.supportNewLib) + ", fwMin: " + std::to_string(e.fwMin) + ")";
          },
          [](const NfcEvent_ReadThroughBRDG& e) {
            return "NfcEvent_ReadThroughBRDG(deviceId: " + std::to_string(e.deviceId) +
                   ", jumpNfcAck: " + flag(e.jumpNfcAck) + ", value: " + std::to_string(e.value) +
                   ", dsqStartAddress: " + std::to_string(e.dsqStartAddress) + ")";
          },
          [](const NfcEvent_WriteDirect& e) {
            return "NfcEvent_WriteDirect(deviceId: " + std::to_string(e.deviceId) + ", data: " + sizeText(e.data) +
                   ", jumpNfcAck: " + flag(e.jumpNfcAck) + ", supportNewLib: " + flag(e.supportNewLib) +
                   ", fwMin: " + std::to_string(e.fwMin) + ")";
          },
          [](const NfcEvent_WriteThroughBRDG& e) {
            return "NfcEvent_WriteThroughBRDG(deviceId: " + std::to_string(e.deviceId) +
                   ", jumpNfcAck: " + flag(e.jumpNfcAck) + ", value: " + std::to_string(e.value) +
                   ", dsqStartAddress: " + std::to_string(e.dsqStartAddress) + ", data: " + sizeText(e.data) + ")";
          },
          [](const NfcEvent_ReadForPsw& e) {
            return "NfcEvent_ReadForPsw(deviceId: " + std::to_string(e.deviceId) + ", jumpNfcAck: " + flag(e.jumpNfcAck) +
                   ")";
          },
          [](const NfcEvent_SetUserPsw&) { return std::string("NfcEvent_SetUserPsw(password: ***)"); },
          [](const NfcEvent_GoToWaitWrAck& e) { return "NfcEvent_GoToWaitWrAck(data: " + sizeText(e.data) + ")"; },
          [](const NfcEvent_WritePreparedFrame& e) {
            return "NfcEvent_WritePreparedFrame(frame: " + sizeText(e.frame) + ")";
          },
          [](const NfcEvent_GoToIdle&) { return std::string("NfcEvent_GoToIdle"); },
          [](const NfcEvent_ReadValue&) { return std::string("NfcEvent_ReadValue"); },
          [](const NfcEvent_WaitReadValue& e) { return "NfcEvent_WaitReadValue(rawbuffer: " + sizeText(e.rawbuffer) + ")"; },
          [](const NfcEvent_OpCanceledByUser&) { return std::string("NfcEvent_OpCanceledByUser"); },
      },
      event);
}

std::string describe(const NfcState& state) {
  return std::visit(
      Overloaded{
          [](const NfcState_Idle&) { return std::string("NfcState_Idle"); },
          [](const NfcState_NotAvailable&) { return std::string("NfcState_NotAvailable"); },
          [](const NfcState_SearchNfc&) { return std::string("NfcState_SearchNfc"); },
          [](const NfcState_TestNfc&) { return std::string("NfcState_TestNfc"); },
          [](const NfcState_TestNfcOK& s) { return "NfcState_TestNfcOK(text: " + s.text + ")"; },
          [](const NfcState_OpInProgress& s) { return "NfcState_OpInProgress(text: " + s.text + ")"; },
          [](const NfcState_ChangeAlert&) { return std::string("NfcState_ChangeAlert"); },
          [](const NfcState_ReadedContent& s) { return "NfcState_ReadedContent(frame: " + sizeText(s.frame) + ")"; },
          [](const NfcState_ReadForPsw& s) { return "NfcState_ReadForPsw(frame: " + sizeText(s.frame) + ")"; },
          [](const NfcState_ReadForPsw_iOS& s) {
            return "NfcState_ReadForPsw_iOS(frame: " + sizeText(s.frame) + ", writeFrame: " + sizeText(s.writeFrame) +
                   ")";
          },
          [](const NfcState_WrittenContent& s) { return "NfcState_WrittenContent(data: " + sizeText(s.data) + ")"; },
          [](const NfcState_WrittenContentMaybe&) { return std::string("NfcState_WrittenContentMaybe"); },
          [](const NfcState_OpDone&) { return std::string("NfcState_OpDone"); },
          [](const NfcState_WrongDevice& s) {
            return "NfcState_WrongDevice(requiredName: " + s.requiredName + ", foundName: " + s.foundName +
                   ", foundId: " + std::to_string(s.foundId) + ")";
          },
          [](const NfcState_WrongDeviceToBRDG& s) {
            return "NfcState_WrongDeviceToBRDG(requiredName: " + s.requiredName + ", foundName: " + s.foundName +
                   ", foundId: " + std::to_string(s.foundId) + ")";
          },
          [](const NfcState_CRCerror&) { return std::string("NfcState_CRCerror"); },
          [](const NfcState_PreviousOpError&) { return std::string("NfcState_PreviousOpError"); },
          [](const NfcState_UnKwnownError&) { return std::string("NfcState_UnKwnownError"); },
          [](const NfcState_CommKO& s) { return "NfcState_CommKO(text: " + s.text + ")"; },
          [](const NfcState_DeviceFound& s) {
            return "NfcState_DeviceFound(name: " + s.name + ", foundId: " + std::to_string(s.foundId) + ")";
          },
          [](const NfcState_DeviceUnknown&) { return std::string("NfcState_DeviceUnknown"); },
          [](const NfcState_Timeout&) { return std::string("NfcState_Timeout"); },
          [](const NfcState_WaitReadedValue&) { return std::string("NfcState_WaitReadedValue"); },
          [](const NfcState_ReadedTemp& s) { return "NfcState_ReadedTemp(data: " + sizeText(s.data) + ")"; },
      },
      state);
}

// ---- Tag holding ------------------------------------------------------------

// Keeps the presented tag for the raw operations; the last holder releases it.
struct NfcBloc::TagHold {
  TagHold(NfcTagService& service, std::uint64_t handle) : service(service), handle(handle) {}
  ~TagHold() { service.releaseTag(handle); }
  TagHold(const TagHold&) = delete;
  TagHold& operator=(const TagHold&) = delete;
  NfcTagService& service;
  std::uint64_t handle;
};

// ---- Controller ---------------------------------------------------------------

NfcBloc::NfcBloc(Scheduler& scheduler) : NfcBloc(scheduler, NfcHelper::service()) {}

NfcBloc::NfcBloc(Scheduler& scheduler, NfcTagService& service, DeviceNameLookup lookup)
    : ClosableBloc(NfcState_Idle{}, "NfcBloc"),
      scheduler_(scheduler),
      service_(service),
      lookup_(lookup ? std::move(lookup) : DeviceNameLookup(nameFromDescription)) {}

NfcBloc::~NfcBloc() { life_.reset(); }

bool NfcBloc::nfcAvailable() {
  const bool available = service_.isAvailable();
  if (!available) logWarning("NFC is not available", kTag);
  return available;
}

void NfcBloc::mapEventToState(const NfcEvent& event) {
  logInfo("NfcBloc <mapEventToState> event is " + describe(event), kTag);
  readBuffer_.clear();
  firstStep(event);

  std::visit(Overloaded{
                 [this](const NfcEvent_StartSession&) { startSessionEvent(); },
                 [this](const NfcEvent_GoToIdle&) { emit(NfcState_Idle{}); },
                 [](const NfcEvent_StartReadSession&) {},
                 [](const NfcEvent_StartWriteSession&) {},
                 [this](const NfcEvent_ReadDirect& e) {
                   directFlow({DirectKind::read, e.jumpNfcAck, e.supportNewLib, e.fwMin});
                 },
                 [this](const NfcEvent_WriteDirect& e) {
                   directFlow({DirectKind::write, e.jumpNfcAck, e.supportNewLib, e.fwMin});
                 },
                 [this](const NfcEvent_ReadForPsw& e) { directFlow({DirectKind::readForPsw, e.jumpNfcAck, false, 0}); },
                 [this](const NfcEvent_ReadThroughBRDG&) { readThroughBridge(); },
                 [this](const NfcEvent_WriteThroughBRDG& e) { writeThroughBridge(e); },
                 [this](const NfcEvent_SetUserPsw& e) { writePassword(e.password); },
                 [this](const NfcEvent_StartSearchSession&) { searchBridgeDevice(); },
                 [this](const NfcEvent_StartTestSession&) { testReader(); },
                 [this](const NfcEvent_GoToWaitWrAck& e) { waitWriteAck(e.data); },
                 [this](const NfcEvent_WritePreparedFrame& e) { writePreparedFrame(e.frame); },
                 [this](const NfcEvent_ReadValue&) { readValue(); },
                 [this](const NfcEvent_WaitReadValue&) {
                   logInfo("NfcBloc-> Wait data from device", kTag);
                   emit(NfcState_WaitReadedValue{});
                 },
                 [this](const NfcEvent_OpCanceledByUser&) { cancel(); },
             },
             event);
}

void NfcBloc::firstStep(const NfcEvent& event) {
  auto startRead = [this](std::optional<int> deviceId) {
    writing_ = false;
    if (deviceId) requestedDevice_ = *deviceId;
    emit(NfcState_OpInProgress{t().readop});
  };
  auto startWrite = [this](std::optional<int> deviceId, const NfcBytes& data) {
    buffWR_ = data;
    if (deviceId) requestedDevice_ = *deviceId;
    logInfo("Saved " + std::to_string(buffWR_.size()), kTag);
    writing_ = true;
    emit(NfcState_OpInProgress{t().writeop});
  };
  std::visit(Overloaded{
                 [&](const NfcEvent_ReadDirect& e) { startRead(e.deviceId); },
                 [&](const NfcEvent_ReadThroughBRDG& e) { startRead(e.deviceId); },
                 [&](const NfcEvent_ReadForPsw& e) { startRead(e.deviceId); },
                 [&](const NfcEvent_StartReadSession&) { startRead(std::nullopt); },
                 [&](const NfcEvent_WriteDirect& e) { startWrite(e.deviceId, e.data); },
                 [&](const NfcEvent_WriteThroughBRDG& e) { startWrite(e.deviceId, e.data); },
                 [&](const NfcEvent_StartWriteSession& e) { startWrite(std::nullopt, e.data); },
                 [&](const NfcEvent_WritePreparedFrame& e) { startWrite(std::nullopt, imageOfFrame(e.frame)); },
                 // The service events and the password write keep everything.
                 [](const NfcEvent_ReadValue&) {},
                 [](const NfcEvent_WaitReadValue&) {},
                 [](const NfcEvent_SetUserPsw&) {},
                 [](const NfcEvent_GoToWaitWrAck&) {},
                 [](const NfcEvent_StartSearchSession&) {},
                 [](const NfcEvent_StartTestSession&) {},
                 [this](const auto&) { emit(NfcState_Idle{}); },
             },
             event);
}

void NfcBloc::startSessionEvent() {
  if (!nfcAvailable()) emit(NfcState_NotAvailable{});
  const int customerId = FlavorDefaults.customerId;
  for (NfcGeneralHeader* header :
       {&writecfgHeader(), &readcfgHeader(), &setPswHeader(), &ReadcfgBRDGHeader(), &WritecfgBRDGHeader()}) {
    header->setCustomerID(customerId);
  }
  logInfo("customerID is " + std::to_string(writecfgHeader().customerId()) + " from flavor " +
              std::to_string(FlavorDefaults.customerId),
          kTag);
}

// ---- Sessions -------------------------------------------------------------------

void NfcBloc::openSession(const std::string& waitingText, std::function<void(const NfcTag&)> onTag,
                          std::function<void(const std::string&)> onError) {
  const std::uint64_t operation = ++operation_;
  std::weak_ptr<char> life = life_;
  NfcTagService::DiscoveryHandler discovery = [this, life, operation, onTag = std::move(onTag)](const NfcTag& tag) {
    if (life.expired() || operation != operation_) return;
    heldTag_ = tag.handle;
    currentHold_ = std::make_shared<TagHold>(service_, tag.handle);
    try {
      onTag(tag);
    } catch (const std::exception& error) {
      endWithFailure(error);
    }
    // Delayed work that still needs the tag holds its own reference.
    currentHold_.reset();
  };
  NfcTagService::ErrorHandler error;
  if (onError) {
    error = [this, life, operation, onError = std::move(onError)](const std::string& text) {
      if (life.expired() || operation != operation_) return;
      logError("NFC session ended with an error: " + text, kTag);
      onError(text);
    };
  }
  service_.startSession(std::move(discovery), waitingText, std::move(error));
}

void NfcBloc::beginSession(const std::string& waitingText, std::function<void(const NfcTag&)> onTag,
                           std::function<void(const std::string&)> onError, const std::string& startFailure,
                           bool stopOnStartFailure) {
  try {
    openSession(waitingText, std::move(onTag), std::move(onError));
  } catch (const std::exception& error) {
    logError(std::string("NfcBloc-> session not started: ") + error.what(), kTag);
    if (stopOnStartFailure) stopSessionWithError(t().wrongsomething);
    emit(NfcState_CommKO{startFailure});
  }
}

std::function<void(const std::string&)> NfcBloc::cancelOnPlatformError() {
  return [this](const std::string&) {
    stopSessionWithError(t().error);
    emit(NfcState_CommKO{t().canceledbyuser});
  };
}

void NfcBloc::later(std::chrono::milliseconds delay, std::function<void()> work) {
  std::weak_ptr<char> life = life_;
  const std::uint64_t operation = operation_;
  scheduler_.postDelayed(delay, [this, life, operation, hold = currentHold_, work = std::move(work)] {
    if (life.expired() || operation != operation_) return;
    try {
      work();
    } catch (const std::exception& error) {
      endWithFailure(error);
    }
  });
}

void NfcBloc::endWithFailure(const std::exception& error) {
  logError(std::string("NfcBloc-> failure while talking to the tag: ") + error.what(), kTag);
  stopSessionWithError(t().wrongsomething);
  emit(NfcState_CommKO{t().errorunknown});
}

void NfcBloc::stopSession(const std::string& text, bool isError) { service_.stopSession(text, isError); }
void NfcBloc::stopSessionWithError(const std::string& text) { stopSession(text, true); }
void NfcBloc::stopSessionWithSuccess(const std::string& text) { stopSession(text, false); }

void NfcBloc::handleTimeout() {
  stopSessionWithError(t().timeout);
  emit(NfcState_CommKO{t().timeout});
}

// ---- Raw operations and checks ------------------------------------------------

NfcBytes NfcBloc::readNfcRaw(std::size_t n) {
  NfcBytes bytes = service_.readRaw(n);
  if (bytes.empty()) logError("NfcBloc.readNfcRaw -> nothing read (" + std::to_string(n) + " bytes asked)", kTag);
  return bytes;
}

bool NfcBloc::writeNfcRaw(const NfcBytes& frame, std::size_t n) {
  if (n > frame.size()) {
    logError("NfcBloc.writeNfcRaw -> " + std::to_string(n) + " bytes asked of a frame of " +
                 std::to_string(frame.size()),
             kTag);
    return false;
  }
  const bool ok = service_.writeRaw(NfcBytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n)));
  if (!ok) logError("NfcBloc.writeNfcRaw -> write failed", kTag);
  return ok;
}

bool NfcBloc::SendSpecialCmd(const NfcBytes& frame) {
  logInfo("NfcBloc.SendSpecialCmd -> header+data: " + bytesToText(headerOf(frame)), kTag);
  return writeNfcRaw(frame, frame.size());
}

bool NfcBloc::CheckID(const NfcBytes& frame, int deviceId) {
  const int read = frame.size() > 1 ? frame[1] : -1;
  logInfo("CheckID-> Device ID read=" + std::to_string(read) + " requested=" + std::to_string(deviceId), kTag);
  return read == deviceId;
}

bool NfcBloc::CheckHWFW(const NfcBytes& frame) {
  if (frame.size() <= kNfcFwRelOffset) {
    logError("hw= fw= missing: frame of " + std::to_string(frame.size()) + " bytes", kTag);
    return false;
  }
  const int hw = frame[kNfcHwRelOffset];
  const int fw = frame[kNfcFwRelOffset];
  if (hw != 0 && fw != 0) return true;
  logError("hw=" + std::to_string(hw) + " fw=" + std::to_string(fw), kTag);
  return false;
}

int NfcBloc::getFWrel(const NfcBytes& frame) {
  if (frame.size() <= kNfcFwRelOffset) throw std::out_of_range("getFWrel: frame too short");
  return frame[kNfcFwRelOffset];
}

std::string NfcBloc::nameOrUnknown(int deviceId) {
  std::optional<std::string> name;
  try {
    name = lookup_(deviceId);
  } catch (const std::exception& error) {
    logError("description of " + std::to_string(deviceId) + " not usable: " + error.what(), kTag);
  }
  if (name) return *name;
  logError("no description for device " + std::to_string(deviceId), kTag);
  return t().unknown;
}

// ---- Direct read, write and password read ---------------------------------------

void NfcBloc::directFlow(const DirectRequest& request) {
  logInfo("NfcBloc-> Start Nfc DIRECT READ", kTag);
  skipAck_ = request.jumpNfcAck;
  logInfo(std::string(skipAck_ ? "ACK Dialog is bypassed! (" : "ACK Dialog is NOT bypassed! (") + flag(skipAck_) + ")",
          kTag);
  logInfo("Timeout is bypassed", kTag);
  const std::string waiting = request.kind == DirectKind::read ? t().reading : t().writing;
  beginSession(
      waiting, [this, request](const NfcTag&) { onDirectTag(request); },
      cancelOnPlatformError(),
      t().errorunknown);
}

void NfcBloc::onDirectTag(const DirectRequest& request) {
  timeMarks_ = TimeMarks{};
  timeMarks_.tagFound = scheduler_.now();
  const int n = writecfgHeader().payloadLenght();
  const NfcBytes frame = readNfcRaw(static_cast<std::size_t>(n) + 16);
  logInfo("NfcBloc-> Stop Nfc DIRECT READ", kTag);
  if (frame.empty()) {
    stopSessionWithError(t().wrongsomething);
    emit(NfcState_CommKO{t().errorwhilereading});
    return;
  }
  stopSessionWithSuccess(t().readcompleted);  // the tag stays usable

  if (request.kind != DirectKind::readForPsw) {
    if (frame.size() <= kNfcFwRelOffset) {
      // Too short to carry a firmware release, let alone an image.
      logError("frame of " + std::to_string(frame.size()) + " bytes", kTag);
      emit(NfcState_CommKO{t().wrongdatasize});
      return;
    }
    const int deviceFw = getFWrel(frame);
    logInfo("Checking newLib: support=" + flag(request.supportNewLib) + " fwmin=" + std::to_string(request.fwMin) +
                " devicefw=" + std::to_string(deviceFw),
            kTag);
    const bool wrong = request.supportNewLib ? deviceFw < request.fwMin : deviceFw > request.fwMin;
    if (wrong) {
      logWarning("something is wrong!", kTag);
      const int x = requestedDevice_;
      const std::string nameX = nameOrUnknown(x);
      const std::string nameX10 = nameOrUnknown(x * 10);
      if (request.supportNewLib) {
        emit(NfcState_WrongDevice{nameX10, nameX, x});
      } else {
        emit(NfcState_WrongDevice{nameX, nameX10, x * 10});
      }
      return;
    }
    logInfo("all ok!", kTag);
  }

  if (!writing_) {
    readBuffer_ = frame;
    logInfo("NfcBloc-> I'm reading only", kTag);
  }
  if (!checkConfigFrame(frame, false)) return;

  if (writing_) {
    timeMarks_.writeStarted = scheduler_.now();
    NfcGeneralHeader& header = writecfgHeader();
    header.setDeviceID(requestedDevice_);
    const NfcBytes written = buffWR_;
    readBuffer_ = buildConfigFrame(header, written);
    if (written.size() + 2 != static_cast<std::size_t>(n)) {
      // An image of another size than the layout's would go out cut short
      // or with its CRC in the wrong place.
      logError("image of " + std::to_string(written.size()) + " bytes for a layout of " + std::to_string(n - 2), kTag);
      emit(NfcState_CommKO{t().wrongdatasize});
      return;
    }
    if (NfcGeneralHeader::getPSW(frame) != 0) {
      logWarning("device is locked: nothing written", kTag);
      stopSessionWithSuccess(t().readcompleted);
      emit(NfcState_ReadForPsw_iOS{frame, readBuffer_});
      return;
    }
    const unsigned crc = readBuffer_[readBuffer_.size() - 2] + readBuffer_[readBuffer_.size() - 1] * 256u;
    logInfo("NfcBloc-> Write CFG CRC: 0x" + hex4(crc), kTag);
    const bool ok = writeNfcRaw(readBuffer_, static_cast<std::size_t>(n) + 16);
    timeMarks_.writeFinished = scheduler_.now();
    if (!ok) {
      stopSessionWithError(t().wrongsomething);
      emit(NfcState_CommKO{t().errorwaitingack});
      return;
    }
    if (skipAck_) {
      stopSessionWithSuccess(t().ok);
      emit(NfcState_WrittenContent{written});
      return;
    }
    // The device needs a moment to take the frame; wait without blocking.
    later(kAnswerDelay, [this, written] { readAnswerAfterWrite(written); });
    return;
  }

  if (request.kind == DirectKind::readForPsw) {
    logWarning("reading for password", kTag);
    emit(NfcState_ReadForPsw{readBuffer_});
    return;
  }

  const int direction = frame[5];
  if (direction == kNfcDirectionDone || direction == 1) {
    logInfo("Take all buffer", kTag);
    emit(NfcState_ReadedContent{frame});
  } else {
    logWarning("Direction is from wrong device", kTag);
    emit(NfcState_PreviousOpError{});
  }
}

void NfcBloc::readAnswerAfterWrite(const NfcBytes& written) {
  const NfcBytes answer = readNfcRaw(16);
  timeMarks_.answerRead = scheduler_.now();
  if (answer.empty()) {
    stopSessionWithError(t().wrongsomething);
    emit(NfcState_CommKO{t().errorwhilewriting});
    return;
  }
  stopSessionWithSuccess(t().ok);
  logInfo("NfcBloc-> answer " + maskedFrameText(answer), kTag);
  if (answer.size() >= 16) {
    const unsigned stored = answer[15] * 256u + answer[14];
    const unsigned computed = Crc16Helper::compute(answer.data(), 14);
    logInfo("NfcBloc-> Read <HEADER> CRC=0x" + hex4(stored) + " Calculated CRC=0x" + hex4(computed), kTag);
  }
  const int direction = answer.size() > 5 ? answer[5] : -1;
  if (direction == kNfcDirectionDone) {
    logSuccess("NfcBloc-> ACK ok", kTag);
    emit(NfcState_WrittenContent{written});
  } else {
    logError("NfcBloc-> ACK not ok (" + std::to_string(direction) + ")", kTag);
    emit(NfcState_CRCerror{});
  }
}

bool NfcBloc::checkConfigFrame(const NfcBytes& frame, bool throughBridge) {
  const int n = writecfgHeader().payloadLenght();
  if (static_cast<long>(frame.size()) < static_cast<long>(n) - 2) {
    logError("frame of " + std::to_string(frame.size()) + " bytes, payload " + std::to_string(n), kTag);
    emit(NfcState_CommKO{t().wrongdatasize});
    return false;
  }
  Crc16Helper::checkCrc16(frame);
  // A damaged image must not be loaded, nor decide whether to write.
  if (!configFrameCrcMatches(frame, n)) {
    logError("image CRC does not match (or is missing): frame rejected", kTag);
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

// ---- Bridge read and write ------------------------------------------------------

void NfcBloc::readThroughBridge() {
  logInfo("Timeout is bypassed", kTag);
  beginSession(
      t().reading,
      [this](const NfcTag&) {
        readBuffer_.clear();
        const int n = writecfgHeader().payloadLenght();
        const NfcBytes frame = readNfcRaw(static_cast<std::size_t>(n) + 16);
        if (frame.empty()) {
          stopSessionWithError(t().wrongsomething);
          emit(NfcState_CommKO{t().errorwhilereading});
          return;
        }
        stopSessionWithSuccess(t().readcompleted);
        logInfo("READ from BRDG OK [Header " + std::to_string(16) + " bytes][Payload " + std::to_string(n) +
                    " bytes]",
                kTag);
        readBuffer_ = frame;
        if (checkConfigFrame(frame, true)) {
          const int direction = frame[5];
          if (direction == kNfcDirectionDone || direction == 1) {
            logInfo("Take all buffer", kTag);
            emit(NfcState_ReadedContent{frame});
          } else {
            logWarning("Direction is from wrong device", kTag);
            emit(NfcState_PreviousOpError{});
          }
        }
        logInfo("END of READ procedure through BRDG", kTag);
      },
      cancelOnPlatformError(),
      t().errorunknown);
}

void NfcBloc::writeThroughBridge(const NfcEvent_WriteThroughBRDG& event) {
  logInfo("Timeout is bypassed", kTag);
  beginSession(
      t().writing,
      [this, value = event.value, address = event.dsqStartAddress](const NfcTag&) {
        NfcGeneralHeader& header = WritecfgBRDGHeader();
        header.setDeviceID(requestedDevice_);
        header.SetValue(value);
        header.SetDSQstartAddress(address);
        readBuffer_ = buildConfigFrame(header, buffWR_);
        logInfo("Sending WR request to BRDG: " + bytesToText(header.buffer()), kTag);
        const std::size_t count = static_cast<std::size_t>(header.payloadLenght()) + 16;
        if (readBuffer_.size() != count) {
          logError("image of " + std::to_string(buffWR_.size()) + " bytes for a layout of " +
                       std::to_string(header.payloadLenght() - 2),
                   kTag);
          stopSessionWithError(t().wrongsomething);
          emit(NfcState_CommKO{t().wrongdatasize});
          return;
        }
        if (writeNfcRaw(readBuffer_, count)) {
          stopSessionWithSuccess(t().ok);
          emit(NfcState_WrittenContentMaybe{});
        } else {
          stopSessionWithError(t().wrongsomething);
          emit(NfcState_CommKO{t().errorunknown});
        }
      },
      cancelOnPlatformError(),
      t().errorunknown);
}

// ---- Password write -------------------------------------------------------------

void NfcBloc::writePassword(int password) {
  logInfo("NfcBloc-> Start Nfc Write password Session for real", kTag);
  emit(NfcState_OpInProgress{t().pswwriting});
  beginSession(
      t().pswwriting,
      [this, password](const NfcTag&) {
        NfcGeneralHeader& header = setPswHeader();
        header.setDeviceID(kNfcSpecialDeviceId);
        const NfcBytes frame = buildPasswordFrame(header, password);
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
        const NfcBytes answer = readNfcRaw(16);
        if (answer.empty()) {
          logError("ACK is null", kTag);
        } else if (answer.size() >= 2 && answer[1] * 256 + answer[0] == (password & 0xFFFF)) {
          stopSessionWithSuccess(t().pswwritten);
          emit(NfcState_OpDone{});
          return;
        }
        stopSessionWithSuccess(t().wrongsomething);
        emit(NfcState_CommKO{t().wrongsomething});
      },
      cancelOnPlatformError(),
      kPswStartFailed, true);
}

// ---- Service flows ----------------------------------------------------------------

void NfcBloc::searchBridgeDevice() {
  if (!nfcAvailable()) {
    emit(NfcState_NotAvailable{});
    return;
  }
  emit(NfcState_SearchNfc{});
  const auto defaultError = cancelOnPlatformError();
  auto failed = [this](const std::exception& error) {
    emit(NfcState_CommKO{t().errorwhilereading});
    logError(std::string("Error (") + error.what() + ")", kTag);
    stopSessionWithSuccess(t().wrongsomething);
  };
  beginSession(
      t().reading,
      [this, defaultError, failed](const NfcTag& tag) {
        logInfo("Tag discovered! " + tag.description, kTag);
        try {
          NfcGeneralHeader& header = askIDHeader();
          header.SetValue(48);
          header.SetDSQstartAddress(NfcGeneralHeader::kDefaultDsqStartAddress);
          logInfo("Sending ASK ID request to BRDG: " + bytesToText(header.buffer()), kTag);
          if (!writeNfcRaw(header.bytes(), 16)) {
            stopSessionWithError(t().wrongsomething);
            emit(NfcState_CommKO{t().errorunknown});
            return;
          }
          stopSessionWithSuccess(t().ok);
          emit(NfcState_ChangeAlert{});
          openSession(
              t().reading,
              [this, failed](const NfcTag&) {
                try {
                  onBridgeAnswerTag();
                } catch (const std::exception& error) {
                  failed(error);
                }
              },
              defaultError);
        } catch (const std::exception& error) {
          failed(error);
        }
      },
      defaultError,
      t().errorunknown);
}

void NfcBloc::onBridgeAnswerTag() {
  readBuffer_.clear();
  logInfo("Waiting answer", kTag);
  const NfcBytes answer = readNfcRaw(16);
  if (answer.empty()) {
    stopSessionWithError(t().wrongsomething);
    emit(NfcState_CommKO{t().errorwhilereading});
    return;
  }
  stopSessionWithSuccess(t().readcompleted);
  logInfo("READ from BRDG OK", kTag);
  Crc16Helper::checkCrc16(answer);
  if (answer.size() <= 5) throw std::out_of_range("answer of " + std::to_string(answer.size()) + " bytes");
  if (answer[5] == kNfcDirectionDone) {
    const int id = answer[1];
    std::optional<std::string> name;
    try {
      name = lookup_(id);
    } catch (const std::exception& error) {
      logError(std::string("description not usable: ") + error.what(), kTag);
    }
    if (name) {
      logInfo("Device ID=" + std::to_string(id) + " name=" + *name, kTag);
      emit(NfcState_DeviceFound{*name, id});
    } else {
      emit(NfcState_DeviceUnknown{});
    }
  } else {
    logWarning("OP Unsuccessful", kTag);
    emit(NfcState_Timeout{});
  }
  logInfo("END of READ ID procedure through BRDG", kTag);
}

void NfcBloc::testReader() {
  if (!nfcAvailable()) {
    emit(NfcState_NotAvailable{});
    return;
  }
  emit(NfcState_TestNfc{});
  beginSession(
      t().reading,
      [this](const NfcTag& tag) {
        logInfo("Tag discovered! " + tag.description, kTag);
        if (tag.firstNdefRecordPayload) {
          const std::string text = textFromCharCodes(*tag.firstNdefRecordPayload);
          logInfo("tag value=" + text, kTag);
          emit(NfcState_TestNfcOK{text});
        } else {
          emit(NfcState_TestNfcOK{kTagNotReadable});
        }
        stopSessionWithSuccess(t().ok);
      },
      cancelOnPlatformError(),
      t().errorunknown);
}

void NfcBloc::waitWriteAck(const NfcBytes& data) {
  logInfo("NfcBloc-> Start Nfc WriteACK Session for real", kTag);
  beginSession(
      t().waiting_device_ack,
      [this, data](const NfcTag&) {
        const NfcBytes answer = readNfcRaw(16);
        logInfo("NfcBloc-> Stop WriteACK Session for real", kTag);
        timeMarks_.answerRead = scheduler_.now();
        if (answer.empty()) {
          stopSessionWithError(t().wrongsomething);
          emit(NfcState_CommKO{t().errorwhilewriting});
          return;
        }
        stopSessionWithSuccess(t().ackreceived);
        if (answer.size() >= 16) {
          logInfo("NfcBloc-> Read <HEADER> CRC=0x" + hex4(answer[15] * 256u + answer[14]) + " Calculated CRC=0x" +
                      hex4(Crc16Helper::compute(answer.data(), 14)),
                  kTag);
        }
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
      },
      {},
      t().exceptionwr);
}

void NfcBloc::writePreparedFrame(const NfcBytes& frame) {
  logInfo("NfcBloc-> Start Nfc WRITE of the prepared frame", kTag);
  const NfcBytes written = buffWR_;
  beginSession(
      t().writing,
      [this, frame, written](const NfcTag&) {
        timeMarks_ = TimeMarks{};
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

void NfcBloc::readValue() {
  logInfo("NfcBloc-> Start Nfc ReadValue Session for real", kTag);
  try {
    openSession(
        "",
        [this](const NfcTag&) {
          const NfcBytes bytes = readNfcRaw(18);
          logInfo("NfcBloc-> Stop Session for real", kTag);
          stopSessionWithSuccess("");
          if (bytes.empty()) {
            emit(NfcState_CommKO{kTempReadFailed});
          } else {
            emit(NfcState_ReadedTemp{bytes});
          }
        },
        [this](const std::string&) { emit(NfcState_CommKO{kValueReadCanceled}); });
  } catch (const std::exception& error) {
    logError(std::string("NfcBloc-> ReadValue session not started: ") + error.what(), kTag);
  }
}

void NfcBloc::cancel() {
  // Whatever the superseded operation left pending (a tag handler, the
  // pause before the answer) is dropped and its tag let go.
  ++operation_;
  stopSessionWithError(t().canceledbyuser);
  if (heldTag_) service_.releaseTag(*heldTag_);
  heldTag_.reset();
  emit(NfcState_CommKO{t().canceledbyuser});
}
