// The device manager's NFC reader and progress: whether a reader is there,
// the dialogs that ask for the tag and to hold it still (their CANCEL ends the
// exchange), and the offer to open another device that answered.

#include "app_theme.h"
#include "i18n/strings.h"
#include "navigator.h"
#include "qt_text.h"
#include "screen/device_manager/device_manager_screen.h"
#include "utils/debug_console.h"
#include "widgets/nfc_widgets/wait_alert.h"

namespace {

constexpr const char* kTag = "device_manager";

}  // namespace

// The state is stored before anything else because the reader-arrival watch set up in the
// constructor looks at nfcState_ to decide whether to go back to idle. The alert about a missing
// reader appears only when the custom values ask for it.
void DeviceManagerScreenV2::onNfcState(const NfcState& state) {
  logInfo("[LISTENER][NfcBloc] _DeviceManagerScreenV2.BUILD state=" + describe(state), kTag);
  nfcState_ = state;
  if (std::holds_alternative<NfcState_NotAvailable>(state) && arguments_.customValues.showNoNfcAlert) {
    _showAlert(q(t().no_nfc_device));
  }
}

// Opens without blocking, so the exchange carries on while the dialog is up and progress_ is how
// later code reaches it. The dialog deletes itself when closed, so nobody else should delete it.
void DeviceManagerScreenV2::showProgress(const QString& title, const QString& message, bool ring,
                                         const QColor& background, const QColor& text, const QString& image) {
  auto* alert = new WaitAlert(title, message, ring, background, text, image, this);
  alert->setOnCancel([this] { cancelNfcExchange(); });
  alert->setObjectName("progressAlert");
  alert->setAttribute(Qt::WA_DeleteOnClose);
  alert->setModal(true);
  progress_ = alert;
  alert->open();
}

// Clearing progress_ makes a second call return at once, so callers need not check whether a
// dialog is open.
void DeviceManagerScreenV2::closeProgress() {
  if (!progress_) return;
  progress_->close();
  progress_ = nullptr;
}

void DeviceManagerScreenV2::goToIdle() { nfcBloc_.add(NfcEvent_GoToIdle{}); }

void DeviceManagerScreenV2::showNfcApproach(const std::string& text) {
  const CustomDefaults& values = arguments_.customValues;
  logInfo("NFC exchange -> typeLevel1:" + toString(entry_.type) + " " +
              (model_ ? toString(model_->type) : std::string("<none>")),
          kTag);
  // The TRQ picture is the default, and the two DSP types replace it with their own.
  std::string image = values.assetTrqApproach;
  if (entry_.type == OrvDeviceType::DSPNFC) image = values.assetDspApproach;
  if (entry_.type == OrvDeviceType::DSPBRDG) image = values.assetBrdgApproach;
  // The previous dialog is closed first, since showProgress overwrites progress_ and would lose
  // track of one still open.
  closeProgress();
  showProgress(q(t().stayclosetodevice), q(text), false, Colours::orange, Colours::black, q(image));
}

void DeviceManagerScreenV2::showNfcHoldStill() {
  // Already asked: the dialog stays as it is.
  if (progress_ && progress_->property("holdStill").toBool()) return;
  closeProgress();
  std::string image = "assets/images/icona_trq_hand_over.png";
  if (entry_.type == OrvDeviceType::DSPNFC) image = "assets/images/icona_dsp_hand_over.png";
  if (entry_.type == OrvDeviceType::DSPBRDG) image = arguments_.customValues.assetBrdgHandOver;
  showProgress(q(t().stayclosetodevice), q(t().not_move), entry_.type == OrvDeviceType::DSPBRDG, Colours::green,
               Colours::white, q(image));
  // Set after showProgress because the mark belongs to the new dialog. The first call replaces the
  // approach dialog and marks its successor; a second call finds the mark and returns, which
  // avoids flicker.
  progress_->setProperty("holdStill", true);
}

void DeviceManagerScreenV2::offerFoundDevice(const std::string& requiredName, const std::string& foundName,
                                             int foundId) {
  // Name and id are captured by value, as the answer comes after this method has returned.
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
  // The type comes from the name alone, case-sensitively: a name containing "DS", such as "DSP1",
  // gives DSPNFC, and anything else gives TRQNFC.
  const OrvDeviceType type =
      foundName.find("DS") != std::string::npos ? OrvDeviceType::DSPNFC : OrvDeviceType::TRQNFC;
  next.device = std::make_shared<OrvDevice>(foundName, foundId, type);
  // The navigator is held through a QPointer because the step runs later, when it may already be
  // gone. Replacing the route puts the found device in place of this page instead of on top of it.
  Navigator::leaveThen(this, [navigator = QPointer<Navigator>(navigator), next] {
    if (navigator) navigator->replaceNamed(Routes::deviceManager, next);
  });
}
