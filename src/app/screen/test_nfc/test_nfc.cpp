/*
 * Runs the NFC reader test as one page. The constructor starts a test session, and each state
 * handed to onNfcState first refreshes the waiting panel through rebuildBody and then, for a
 * result, opens an alert. rebuildBody reads the inherited state_, while the alert is chosen from
 * the state passed in. Closing the alert leaves the page, so one result ends the visit.
 */
#include "screen/test_nfc/test_nfc.h"

#include <QPushButton>
#include <QPointer>

#include "i18n/strings.h"
#include "qt_text.h"
#include "utils/debug_console.h"

namespace {

constexpr const char* kTag = "test_nfc";
}  // namespace

TestNfcScreen::TestNfcScreen(const RouteArguments& arguments, QWidget* parent)
    : NfcServicePage(arguments, NfcState_TestNfc{}, parent) {
  setObjectName("testNfcScreen");
  logInfo("TestNfcScreen.BUILD -> generate BLoC for Nfc Test " + argumentsText(), kTag);
  start(NfcEvent_StartTestSession{});
  rebuildBody();  // the first state, when the controller emitted none
}

// Shows a waiting panel for the states that still wait for something. Result states fall to the
// last branch, where the empty optional takes the place of a panel before the alert opens.
void TestNfcScreen::rebuildBody() {
  using namespace Colours;
  if (std::holds_alternative<NfcState_NotAvailable>(state_)) {
    showWait(EmbeddedWait{q(t().nfc_disabled), q(t().please_nfc_on), red, white, "none"});
  } else if (std::holds_alternative<NfcState_TestNfc>(state_) || std::holds_alternative<NfcState_Idle>(state_)) {
    showWait(EmbeddedWait{q(t().nfc_test), q(t().stayclose), orange, black,
                          q(arguments_.customValues.assetTestNfc)});
  } else {
    showWait(std::nullopt);
  }
}

// The body is rebuilt before the alert is opened. The last branch leaves out the three states
// rebuildBody already shows, so the log line marks a state handled by neither method.
void TestNfcScreen::onNfcState(const NfcState& state) {
  logInfo("_TestNfcScreen.BUILD -> NfcBloc <LISTENER>: " + describe(state), kTag);
  rebuildBody();
  if (const auto* ok = std::get_if<NfcState_TestNfcOK>(&state)) {
    _showAlert("Test OK", q(ok->text), "thumb_up", Colours::green);
  } else if (std::holds_alternative<NfcState_CommKO>(state)) {
    _showAlert("Test KO", QString(), "thumb_down", Colours::red);
  } else if (!std::holds_alternative<NfcState_NotAvailable>(state) && !std::holds_alternative<NfcState_TestNfc>(state) &&
             !std::holds_alternative<NfcState_Idle>(state)) {
    logInfo("I don't known what to do", kTag);
  }
  logInfo("end of NfcBloc LISTENER", kTag);
}

void TestNfcScreen::_showAlert(const QString& title, const QString& text, const QString& iconName,
                               const QColor& colour) {
  logInfo("executing _showAlert function msg=" + title.toStdString() + " tag=[" + text.toStdString() + "]", kTag);
  // A text record's payload starts with its status byte; drop it.
  QString shown = text;
  // Characters below '0' include the control codes, so a text of U+0002 followed by "enOK" is
  // shown as "enOK". A text starting with a digit or letter stays whole, and the empty check keeps
  // front() off an empty string.
  if (!shown.isEmpty() && shown.front().unicode() < u'0') shown.remove(0, 1);
  ResultAlert* alert = openResult(title, shown, iconName, colour, 32, 18);
  alert->addButton(q(t().close), "resultAlertClose", QDialog::Rejected);
  // open() returns at once, so leaving the page has to hang on finished, which also fires when the
  // dialog is dismissed with Escape.
  connect(alert, &QDialog::finished, this, [page = QPointer<TestNfcScreen>(this)](int) {
    if (page) page->leave();
  });
  alert->open();
}
