/*
 * Asks which device sits behind the bridge and acts on the answer. The constructor starts a search
 * session; each state handed to onNfcState refreshes the waiting panel and, when it is an outcome,
 * opens an alert. A found device gets an alert with two answers, and its callback either calls
 * goToDevice or leaves the page. Unknown device, timeout and communication failure get a close
 * button alone, and closing leaves the page.
 */
#include "screen/test_nfc/test_nfc_brdg.h"

#include <QPointer>
#include <QPushButton>
#include <memory>

#include "i18n/strings.h"
#include "models/orv_device.h"
#include "navigator.h"
#include "qt_text.h"
#include "utils/debug_console.h"

namespace {

constexpr const char* kTag = "test_nfc_brdg";
}  // namespace

TestBrdgScreen::TestBrdgScreen(const RouteArguments& arguments, QWidget* parent)
    : NfcServicePage(arguments, NfcState_SearchNfc{}, parent) {
  setObjectName("testBrdgScreen");
  logInfo("TestBrdgScreen.BUILD -> generate BLoC for BRDG02 Test " + argumentsText(), kTag);
  start(NfcEvent_StartSearchSession{});
  rebuildBody();  // the first state, when the controller emitted none
}

// Picks the waiting panel from the inherited state_. A search has two panels in turn: the "whois"
// one while looking for the bridge, then the "do not move" one in NfcState_ChangeAlert while the
// configuration is read. Outcome states clear the panel.
void TestBrdgScreen::rebuildBody() {
  using namespace Colours;
  const CustomDefaults& values = arguments_.customValues;
  if (std::holds_alternative<NfcState_NotAvailable>(state_)) {
    showWait(EmbeddedWait{q(t().nfc_disabled), q(t().please_nfc_on), red, white, "none"});
  } else if (std::holds_alternative<NfcState_SearchNfc>(state_) || std::holds_alternative<NfcState_Idle>(state_)) {
    showWait(EmbeddedWait{q(t().whois), q(t().stayclose), orange, black, q(values.assetBrdgWhois)});
  } else if (std::holds_alternative<NfcState_ChangeAlert>(state_)) {
    showWait(EmbeddedWait{q(t().not_move), q(t().reading_config), green, white, q(values.assetBrdgHandOver)});
  } else {
    showWait(std::nullopt);
  }
}

// Of the outcomes, a found device alone passes a callback to _showAlert; the others rely on its
// default of leaving the page. The closing condition lists the states that rebuildBody shows as
// panels, so they pass without the "don't known" log line.
void TestBrdgScreen::onNfcState(const NfcState& state) {
  using namespace Colours;
  logInfo("_TestBrdgScreen.BUILD -> NfcBloc <LISTENER>: " + describe(state), kTag);
  rebuildBody();
  if (const auto* found = std::get_if<NfcState_DeviceFound>(&state)) {
    // Name and id are copied because the answer arrives after this method has returned, when the
    // state behind the reference may be gone.
    const std::string name = found->name;
    const int id = found->foundId;
    _showAlert(true, q(t().device_read), q(name), "thumb_up", green,
               [page = QPointer<TestBrdgScreen>(this), name, id](bool answer) {
                 logInfo("Carico Device " + std::to_string(id) + "? risposta: " + (answer ? "true" : "false"), kTag);
                 // The answer is logged before this check, so it is recorded even when the page
                 // has been destroyed; the page itself is touched only after the check.
                 if (!page) return;
                 if (answer) {
                   page->goToDevice(name, id);
                 } else {
                   page->leave();
                 }
               });
  } else if (std::holds_alternative<NfcState_DeviceUnknown>(state)) {
    _showAlert(false, q(t().device_read), q(t().unknown), "thumb_down", yellow);
  } else if (std::holds_alternative<NfcState_Timeout>(state)) {
    _showAlert(false, q(t().timeout), q(t().nodevice), "thumb_down", red);
  } else if (std::holds_alternative<NfcState_CommKO>(state)) {
    _showAlert(false, q(t().generalerror), q(t().wrongsomething), "thumb_down", red);
  } else if (!std::holds_alternative<NfcState_ChangeAlert>(state) &&
             !std::holds_alternative<NfcState_NotAvailable>(state) &&
             !std::holds_alternative<NfcState_SearchNfc>(state) && !std::holds_alternative<NfcState_Idle>(state)) {
    logInfo("I don't known what to do", kTag);
  }
  logInfo("end of NfcBloc LISTENER", kTag);
}

// Both buttons and Escape end in the one finished handler, which compares the result with
// QDialog::Accepted. Escape therefore counts as CLOSE. When offerDevice is set, text must be the
// device name, since it is also appended to the label of the "go to" button.
void TestBrdgScreen::_showAlert(bool offerDevice, const QString& title, const QString& text, const QString& iconName,
                                const QColor& colour, std::function<void(bool)> then) {
  ResultAlert* alert = openResult(title, text, iconName, colour, 32, 32);
  if (offerDevice) alert->addButton(q(t().gotodevice) + text, "resultAlertGo", QDialog::Accepted);
  alert->addButton(q(t().close), "resultAlertClose", QDialog::Rejected);
  connect(alert, &QDialog::finished, this,
          [page = QPointer<TestBrdgScreen>(this), then = std::move(then)](int result) {
            if (!page) return;
            // An empty std::function would throw when called, so the alerts without a callback are
            // dealt with here and leave the page directly.
            if (!then) {
              page->leave();
              return;
            }
            then(result == QDialog::Accepted);
          });
  alert->open();
}

// Builds the arguments for the device manager before leaving, while arguments_ is certainly still
// there to copy from. The device carries the id the bridge reported and the type DSPBRDG, and a
// device found as "X" is titled "(BRDG) --> X".
void TestBrdgScreen::goToDevice(const std::string& foundName, int foundId) {
  RouteArguments next;
  next.customValues = arguments_.customValues;
  next.device = std::make_shared<OrvDevice>("(BRDG) --> " + foundName, foundId, OrvDeviceType::DSPBRDG);
  bool popped = false;
  // Leaving comes before replaceNamed so that the replacement hits the screen below. If nothing
  // was popped and another page is on top, neither condition holds and no device manager is
  // opened, which keeps an unrelated page from being replaced.
  Navigator* navigator = leave(&popped);
  if (navigator == nullptr) return;
  // The screen below gives way to the device manager; when there is none,
  // this page itself does, so the user is never left on a finished test.
  if (popped || navigator->top() == Navigator::pageOf(this)) navigator->replaceNamed(Routes::deviceManager, next);
}
