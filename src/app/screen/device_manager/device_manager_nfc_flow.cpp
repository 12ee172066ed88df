// The device manager over NFC: READ, WRITE and the password through the NFC
// controller, its states shown as progress, alerts and loaded frames.

#include <algorithm>
#include <exception>

#include "app_theme.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "nfc_management/nfc_map_memory_v1.h"
#include "operations/device_operations.h"
#include "platform/app_services.h"
#include "qt_text.h"
#include "screen/device_manager/device_manager_screen.h"
#include "utils/debug_console.h"
#include "utils/masked_bytes.h"
#include "utils/overloaded.h"
#include "utils/time_span.h"
#include "widgets/nfc_widgets/wait_alert.h"

namespace {

constexpr const char* kTag = "device_manager";

int hexNumber(const std::optional<std::string>& text) {
  if (!text) return 0;
  try {
    return static_cast<int>(std::stol(*text, nullptr, 16));
  } catch (const std::exception&) {
    return 0;
  }
}

// The first property of an NFC state as log text (frames and images masked,
// knowing the layout's password bytes when there is one), if it has one.
std::optional<std::string> firstProperty(const NfcState& state, const std::optional<std::vector<std::size_t>>& passwords) {
  return std::visit(Overloaded{
                        [](const NfcState_TestNfcOK& s) -> std::optional<std::string> { return s.text; },
                        [](const NfcState_OpInProgress& s) -> std::optional<std::string> { return s.text; },
                        [&](const NfcState_ReadedContent& s) -> std::optional<std::string> {
                          return maskedFrameText(s.frame, passwords);
                        },
                        [&](const NfcState_ReadForPsw& s) -> std::optional<std::string> {
                          return maskedFrameText(s.frame, passwords);
                        },
                        [&](const NfcState_ReadForPsw_iOS& s) -> std::optional<std::string> {
                          return maskedFrameText(s.frame, passwords);
                        },
                        // The image written, not a frame: its own offsets.
                        [&](const NfcState_WrittenContent& s) -> std::optional<std::string> {
                          return maskedBytesText(s.data, [&](std::size_t i) {
                            return !passwords || std::find(passwords->begin(), passwords->end(), i) != passwords->end();
                          });
                        },
                        [](const NfcState_WrongDevice& s) -> std::optional<std::string> { return s.requiredName; },
                        [](const NfcState_WrongDeviceToBRDG& s) -> std::optional<std::string> {
                          return s.requiredName;
                        },
                        [](const NfcState_CommKO& s) -> std::optional<std::string> { return s.text; },
                        [](const NfcState_DeviceFound& s) -> std::optional<std::string> { return s.name; },
                        [](const NfcState_ReadedTemp& s) -> std::optional<std::string> { return bytesToText(s.data); },
                        [](const auto&) -> std::optional<std::string> { return std::nullopt; },
                    },
                    state);
}

const NfcBytes* frameOf(const NfcState& state) {
  if (const auto* s = std::get_if<NfcState_ReadedContent>(&state)) return &s->frame;
  if (const auto* s = std::get_if<NfcState_ReadForPsw>(&state)) return &s->frame;
  if (const auto* s = std::get_if<NfcState_ReadForPsw_iOS>(&state)) return &s->frame;
  return nullptr;
}

}  // namespace

void DeviceManagerScreenV2::nfcRead() {
  const auto found = layout();
  if (!model_ || !found) return;
  writecfgHeader().SetCFGsize(static_cast<int>(found->end));
  logInfo("_DeviceManagerScreenV2 -> clicked on READ (payload=" + std::to_string(writecfgHeader().payloadLenght()) +
              " bytes)",
          kTag);
  readcfgHeader().setDeviceID(static_cast<int>(model_->deviceId));
  if (std::holds_alternative<NfcState_Idle>(nfcState_)) {
    if (!model_->nfconboard) {
      nfcBloc_.add(NfcEvent_StartReadSession{});
    } else if (entry_.type == OrvDeviceType::DSPBRDG) {
      nfcBloc_.add(NfcEvent_ReadThroughBRDG{static_cast<int>(model_->deviceId), model_->jumpNfcAck,
                                            writecfgHeader().payloadLenght() - 2, hexNumber(model_->dsqCfgAddress)});
    } else {
      nfcBloc_.add(NfcEvent_ReadDirect{static_cast<int>(model_->deviceId), model_->jumpNfcAck, model_->newLib.support,
                                       static_cast<int>(model_->newLib.fwmin)});
    }
  } else if (std::holds_alternative<NfcState_NotAvailable>(nfcState_) && arguments_.customValues.showNoNfcAlert) {
    _showAlert(q(t().no_nfc_device));
  }
}

void DeviceManagerScreenV2::nfcWrite() {
  const auto found = layout();
  if (!model_ || !found || !channelPlans_) return;
  writecfgHeader().SetCFGsize(static_cast<int>(found->end));
  WritecfgBRDGHeader().SetCFGsize(static_cast<int>(found->end));
  logInfo("_DeviceManagerScreenV2 -> clicked on WRITE (payload=" + std::to_string(writecfgHeader().payloadLenght()) +
              " bytes)",
          kTag);
  // The same checks as a USB WRITE: nothing the model cannot take goes out.
  if (const std::optional<UnitModel> unit = unitModel()) {
    const OperationOutcome prepared = WriteOperation(*unit, *model_).prepare();
    if (!prepared.ok()) {
      logError("[WRITE] " + prepared.detail, kTag);
      _showAlert(q(outcomeText(prepared, entry_.name)));
      return;
    }
  }
  NfcBytes image;
  try {
    image = model_->fromDeviceToBuffer(*found, channelPlans_->getPlan(model_->extras.plans.value));
  } catch (const std::exception& error) {
    logError(std::string("[WRITE] configuration not encoded: ") + error.what(), kTag);
    toast(q(t().error), false);
    return;
  }
  if (std::holds_alternative<NfcState_Idle>(nfcState_)) {
    if (!model_->nfconboard) {
      nfcBloc_.add(NfcEvent_StartWriteSession{image});
    } else if (entry_.type == OrvDeviceType::DSPBRDG) {
      readcfgHeader().setDeviceID(static_cast<int>(model_->deviceId));
      nfcBloc_.add(NfcEvent_WriteThroughBRDG{static_cast<int>(model_->deviceId), model_->jumpNfcAck,
                                             WritecfgBRDGHeader().payloadLenght() - 2,
                                             hexNumber(model_->dsqCfgAddress), image});
    } else {
      nfcBloc_.add(NfcEvent_WriteDirect{static_cast<int>(model_->deviceId), image, model_->jumpNfcAck,
                                        model_->newLib.support, static_cast<int>(model_->newLib.fwmin)});
    }
  } else if (std::holds_alternative<NfcState_NotAvailable>(nfcState_) && arguments_.customValues.showNoNfcAlert) {
    _showAlert(q(t().no_nfc_device));
  }
}

void DeviceManagerScreenV2::nfcLock() {
  const auto found = layout();
  if (!model_ || !found) return;
  writecfgHeader().SetCFGsize(static_cast<int>(found->end));
  logInfo("Set writecfgHeader size to: " + std::to_string(found->end) + " ID=" + std::to_string(model_->deviceId),
          kTag);
  nfcBloc_.add(NfcEvent_ReadForPsw{static_cast<int>(model_->deviceId), model_->jumpNfcAck});
}

void DeviceManagerScreenV2::_checkPassword(const NfcState& state, const cfg_version& layout, Continue then) {
  const NfcBytes* frame = frameOf(state);
  if (frame == nullptr || frame->size() < kNfcImageOffset) {
    then(false);
    return;
  }
  const NfcBytes image(frame->begin() + static_cast<std::ptrdiff_t>(kNfcImageOffset), frame->end());
  std::int64_t user = 0;
  std::int64_t global = 0;
  try {
    user = layout.getUserPsw(image);
    global = layout.getGblPsw(image);
    logInfo("hw=" + std::to_string(layout.getRelHW(image)) + " fw=" + std::to_string(layout.getRelFW(image)) +
                " serial=" + std::to_string(layout.getSerial(image)),
            kTag);
  } catch (const std::exception& error) {
    logError(std::string("frame not readable: ") + error.what(), kTag);
    then(false);
    return;
  }
  if (user == 0) {
    then(true);
    return;
  }
  askPassword(q(t().password_insert), [this, user, global, then = std::move(then)](std::optional<int> entered) {
    const bool accepted = entered.has_value() && (*entered == user || *entered == global);
    if (!accepted) toast(q(t().password_wrong), false);
    then(accepted);
  });
}

void DeviceManagerScreenV2::onNfcState(const NfcState& state) {
  logInfo("[LISTENER][NfcBloc] _DeviceManagerScreenV2.BUILD state=" + describe(state), kTag);
  nfcState_ = state;
  const auto found = layout();
  const auto passwords = found ? std::optional(passwordOffsets(*found)) : std::nullopt;
  if (const auto property = firstProperty(state, passwords)) {
    logInfo("buffer [got]: " + *property, kTag);
    logInfo("buffer [local]: " + maskedFrameText(nfcBuffer_, passwords), kTag);
  } else {
    logWarning("[NFC] state.props not present", kTag);
  }
  if (frameOf(state) != nullptr) {
    logInfo("Password check....", kTag);
    if (!found) {
      logError("_checkPassword = false", kTag);
      closeProgress();
      goToIdle();
      return;
    }
    _checkPassword(state, *found, [this, state](bool accepted) {
      if (!accepted) {
        logError("_checkPassword = false", kTag);
        closeProgress();
        goToIdle();
        return;
      }
      reactToNfcState(state);
    });
    return;
  }
  reactToNfcState(state);
}

void DeviceManagerScreenV2::showProgress(const QString& title, const QString& message, bool ring,
                                         const QColor& background, const QColor& text, const QString& image) {
  auto* alert = new WaitAlert(title, message, ring, background, text, image, this);
  alert->setNfcBloc(&nfcBloc_);
  alert->setObjectName("progressAlert");
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setModal(true);
  progress_ = alert;
  alert->open();
}

void DeviceManagerScreenV2::closeProgress() {
  if (progress_) progress_->close();
  progress_ = nullptr;
}

void DeviceManagerScreenV2::goToIdle() { nfcBloc_.add(NfcEvent_GoToIdle{}); }

// What the screen does on each state of the NFC controller, one row a state.
void DeviceManagerScreenV2::reactToNfcState(const NfcState& state) {
  std::visit(Overloaded{
                 [this](const NfcState_OpInProgress& s) { showNfcApproach(s.text); },
                 [this](const NfcState_ChangeAlert&) { showNfcHoldStill(); },
                 [this](const NfcState_ReadedContent& s) { loadNfcFrame(s.frame); },
                 [this](const NfcState_ReadForPsw&) { askNfcPassword(); },
                 // The password was accepted: the write goes on with the frame prepared for it.
                 [this](const NfcState_ReadForPsw_iOS& s) { nfcBloc_.add(NfcEvent_WritePreparedFrame{s.writeFrame}); },
                 [this](const NfcState_OpDone&) {
                   logInfo("Operation is done!!", kTag);
                   endNfcExchange();
                 },
                 [this](const NfcState_WrittenContent& s) {
                   logInfo("written bytes: " + std::to_string(s.data.size()), kTag);
                   endNfcExchange();
                   logNfcWriteTimes();
                 },
                 [this](const NfcState_WrittenContentMaybe&) { endNfcExchange(); },
                 [this](const NfcState_CommKO& s) { endNfcExchange(q(s.text + " \n" + t().please_retry)); },
                 [this](const NfcState_CRCerror&) { endNfcExchange(q(t().crc_error + "\n" + t().please_retry)); },
                 [this](const NfcState_PreviousOpError&) { endNfcExchange(q(t().generalerror + "\n" + t().pleasereboot)); },
                 // Emitted only when the frame's release bytes read 0: a bad read, not an unknown cause.
                 [this](const NfcState_UnKwnownError&) { endNfcExchange(q(t().hwfwnotok)); },
                 [this](const NfcState_WrongDevice& s) {
                   logInfo("Required: " + s.requiredName + " Read: " + s.foundName + " (" +
                               std::to_string(s.foundId) + ")",
                           kTag);
                   offerFoundDevice(s.requiredName, s.foundName, s.foundId);
                 },
                 [this](const NfcState_WrongDeviceToBRDG& s) { offerFoundDevice(s.requiredName, s.foundName, s.foundId); },
                 [this](const NfcState_NotAvailable&) {
                   if (arguments_.customValues.showNoNfcAlert) _showAlert(q(t().no_nfc_device));
                 },
                 [](const auto&) {},
             },
             state);
}

void DeviceManagerScreenV2::endNfcExchange(const std::optional<QString>& alert) {
  closeProgress();
  goToIdle();
  if (alert) _showAlert(*alert);
}

void DeviceManagerScreenV2::showNfcApproach(const std::string& text) {
  const CustomDefaults& values = arguments_.customValues;
  logInfo("OpInProgress -> typeLevel1:" + toString(entry_.type) + " " +
              (model_ ? toString(model_->type) : std::string("<none>")),
          kTag);
  std::string image = values.assetTrqApproach;
  if (entry_.type == OrvDeviceType::DSPNFC) image = values.assetDspApproach;
  if (entry_.type == OrvDeviceType::DSPBRDG) image = values.assetBrdgApproach;
  closeProgress();
  showProgress(q(t().stayclosetodevice), q(text), false, Colours::orange, Colours::black, q(image));
}

void DeviceManagerScreenV2::showNfcHoldStill() {
  closeProgress();
  std::string image = "assets/images/icona_trq_hand_over.png";
  if (entry_.type == OrvDeviceType::DSPNFC) image = "assets/images/icona_dsp_hand_over.png";
  if (entry_.type == OrvDeviceType::DSPBRDG) image = arguments_.customValues.assetBrdgHandOver;
  showProgress(q(t().stayclosetodevice), q(t().not_move), entry_.type == OrvDeviceType::DSPBRDG, Colours::green,
               Colours::white, q(image));
}

void DeviceManagerScreenV2::loadNfcFrame(const NfcBytes& frame) {
  logInfo("frame length: " + std::to_string(frame.size()), kTag);
  nfcBuffer_ = frame;
  closeProgress();
  if (model_) deviceManagerBloc_.add(LoadDevice{model_->deviceId, frame, blocArgs()});
  goToIdle();
}

void DeviceManagerScreenV2::askNfcPassword() {
  closeProgress();
  askNewPassword([this](std::optional<int> entered) {
    const auto found = layout();
    // Every way out leaves the controller idle, so READ and WRITE keep working.
    if (!entered) toast(q(t().password_unchanged), false);
    if (!entered || !model_ || !found || !channelPlans_) return goToIdle();
    model_->info.psw_usr = *entered;
    try {
      const NfcBytes image = model_->fromDeviceToBuffer(*found, channelPlans_->getPlan(model_->extras.plans.value));
      nfcBuffer_ = readcfgHeader().bytes();
      nfcBuffer_.insert(nfcBuffer_.end(), image.begin(), image.end());
    } catch (const std::exception& error) {
      logError(std::string("configuration not encoded: ") + error.what(), kTag);
      return goToIdle();
    }
    logInfo("Go to LoadDevice event with " + std::to_string(nfcBuffer_.size()), kTag);
    const int password = static_cast<int>(model_->info.psw_usr);
    deviceManagerBloc_.add(LoadDevice{model_->deviceId, nfcBuffer_, blocArgs()});
    nfcBloc_.add(NfcEvent_SetUserPsw{password});
  });
}

void DeviceManagerScreenV2::logNfcWriteTimes() {
  const NfcBloc::TimeMarks& marks = nfcBloc_.timeMarks();
  if (!marks.tagFound || !marks.writeStarted || !marks.writeFinished || !marks.answerRead) return;
  const auto now = uiScheduler().now();
  logError("TIME: Request=" + std::to_string(Time_GetPassed(*marks.tagFound, *marks.writeStarted)) +
               "ms Read=" + std::to_string(Time_GetPassed(*marks.writeStarted, *marks.writeFinished)) +
               "ms Write=" + std::to_string(Time_GetPassed(*marks.writeFinished, *marks.answerRead)) +
               "ms Ack=" + std::to_string(Time_GetPassed(*marks.answerRead, now)) + "ms",
           kTag);
  logError("TIME TOTAL=" + std::to_string(Time_GetPassed(*marks.tagFound, now)) + "ms", kTag);
}

void DeviceManagerScreenV2::offerFoundDevice(const std::string& requiredName, const std::string& foundName,
                                             int foundId) {
  endNfcExchange();
  _showAlert_withOptions(requiredName, foundName, [this, foundName, foundId](bool go) {
    if (!go) return;
    logInfo("Load device " + foundName, kTag);
    openFoundDevice(foundName, foundId);
  });
}

void DeviceManagerScreenV2::openFoundDevice(const std::string& foundName, int foundId) {
  Navigator* navigator = Navigator::of(this);
  if (navigator == nullptr) return;
  RouteArguments next;
  next.customValues = arguments_.customValues;
  const OrvDeviceType type =
      foundName.find("DS") != std::string::npos ? OrvDeviceType::DSPNFC : OrvDeviceType::TRQNFC;
  next.device = std::make_shared<OrvDevice>(foundName, foundId, type);
  Navigator::leaveThen(this, [navigator = QPointer<Navigator>(navigator), next] {
    if (navigator) navigator->replaceNamed(Routes::deviceManager, next);
  });
}