// The factory test screens against the scripted NFC peer: the general values
// screen (entries, frames, the temperature read, the upgrade's pauses), the
// station panel (barcode, serial buttons, the two sends) and the gallery.
#include "screen/collaudo/collaudo_frames.h"
#include "screen/collaudo/factory_settings.h"
#include "screen/collaudo/parametri_per_collaudo.h"
#include "screen/nfc/bloc_nfc.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "global_var.h"
#include "manual_scheduler.h"
#include "platform/app_services.h"
#include "screen/collaudo/collaudo_dsp_screen.h"
#include "screen/collaudo/collaudo_extra_values_screen.h"
#include "screen/collaudo/collaudo_test_graphics_screen.h"
#include "screen/collaudo/general_value_widget.h"
#include "screen/collaudo/number_picker.h"
#include "screen/collaudo/zentalo_widget.h"
#include "i18n/strings.h"
#include "scripted_nfc_peer.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"

namespace {

RouteArguments arguments(const QString& title) {
  RouteArguments args;
  args.title = title;
  args.customValues = OrvUsbDefaults();
  return args;
}

// Needs the directory that initTestCase creates. The result of save is dropped, so a shot that
// cannot be written does not fail a test.
void saveShot(QWidget& widget, const QString& name) {
  widget.grab().save("/tmp/h2/" + name + ".png");
}

// Selects by the item's data code, not by the text the user sees. QVERIFY2 returns from this
// helper alone: after a missing code the calling test goes on with the old selection, though it is
// already marked as failed.
void choose(QComboBox* box, const QString& code) {
  const int index = box->findData(code);
  QVERIFY2(index >= 0, qPrintable(code));
  box->setCurrentIndex(index);
}

}  // namespace

// Plays a factory operator against a scripted reader. A test clicks or types, then calls present()
// to hold a tag to the reader, and advances the manual scheduler where a screen waits for time to
// pass. init() gives each test its own peer and scheduler, so recorded writes and read counts
// start from nothing; the parameters behind ParametriZentalo() are shared by the whole process and
// outlive a test.
class CollaudoScreensTest : public QObject {
  Q_OBJECT

  std::shared_ptr<ScriptedNfcPeer> peer_;
  // Stands in for the user-interface timers, so pauses of several seconds pass at once when a test
  // calls advance().
  std::shared_ptr<ManualScheduler> scheduler_;
  // The log lines of the running test, joined without a separator. The checks therefore search for
  // fragments and cannot count lines.
  std::string log_;
  FactorySettings settings_;

  // Return commits the entry; the keys alone are not what the tests rely on. The row must have an
  // entry field, which GBL_PSW for one does not.
  void type(GeneralValueWidget* row, const QString& text) {
    row->entry()->setFocus();
    QTest::keyClicks(row->entry(), text);
    QTest::keyClick(row->entry(), Qt::Key_Return);
  }

 private Q_SLOTS:
  // Runs once, before the first init(). The settings loaded here serve the tests as the source of
  // expected passwords, so the figures follow the asset instead of being written into the tests.
  void initTestCase() {
    FlavorDefaults = OrvUsbDefaults();
    QDir().mkpath("/tmp/h2");
    settings_ = FactorySettings::getFromJsonAsset();
  }
  // The service and the scheduler have to be in place before a test builds its screen, because the
  // screen looks for a reader as it starts. The log sink captures this object, so cleanup() has to
  // take it out again.
  void init() {
    peer_ = std::make_shared<ScriptedNfcPeer>(252, 63);
    NfcHelper::setService(peer_);
    scheduler_ = std::make_shared<ManualScheduler>();
    setUiScheduler(scheduler_);
    setLogSink([this](const std::string& line) { log_ += line; });
  }
  // The test's screens are already destroyed here, being locals of the test. The short wait runs
  // events still queued while the peer, the scheduler and the log sink are installed; taking those
  // away first would let late work run without them.
  void cleanup() {
    QTest::qWait(10);
    setLogSink({});
    log_.clear();
    NfcHelper::setService(nullptr);
    setUiScheduler(nullptr);
  }

  // Both screens are built without a reader and stay open while one appears, so the change has to
  // reach a live screen and not just the next one opened.
  void withoutReaderOnlyTheNoNfcTextUntilOneIsPluggedIn() {
    peer_->setAvailable(false);
    CollaudoExtraValuesScreen screen(arguments("Collaudo"));
    screen.resize(600, 400);
    screen.show();
    auto* body = qobject_cast<QLabel*>(screen.currentBody());
    QVERIFY(body != nullptr);
    QCOMPARE(body->text(), QString("Device doesn't have NFC"));
    QCOMPARE(screen.appBar()->title(), QString("Collaudo"));
    saveShot(screen, "extravalues_nonfc");

    CollaudoDspScreen station(arguments("Stazione"));
    auto* stationBody = qobject_cast<QLabel*>(station.body());
    QVERIFY(stationBody != nullptr);
    QCOMPARE(stationBody->text(), QString("Device doesn't have NFC"));
    QVERIFY(station.findChild<ZentaloWidget*>() == nullptr);

    // The pages may change through the event loop, so the checks are retried. They ask for
    // currentBody() and panel() afresh each time; the label pointers taken above belong to the
    // page being replaced.
    peer_->setAvailable(true);
    QTRY_COMPARE(screen.currentBody()->objectName(), QString("rowsPage"));
    QTRY_VERIFY(station.panel() != nullptr);
    QCOMPARE(station.findChild<ZentaloWidget*>(), station.panel());
  }

  // Limits apply when Return commits the text, so each case types a value and then reads the row's
  // label, not the field.
  void entriesFollowTheRowLimits() {
    CollaudoExtraValuesScreen screen(arguments("Collaudo"));
    screen.resize(700, 900);
    screen.show();
    GeneralValueWidget* serial = screen.rowWidget("SERIAL");
    GeneralValueWidget* psw = screen.rowWidget("GBL_PSW");
    QVERIFY(serial && psw);
    QCOMPARE(psw->valueLabel()->text(), QString("***"));
    QVERIFY(psw->entry() == nullptr && psw->sendButton() == nullptr);
    QCOMPARE(psw->messageLabel()->text(), QString("NON MODIFICABILE DA QUI!"));

    // 70000 is above the 16-bit limit and becomes 65535 instead of being refused. The field is
    // emptied afterwards, which lets the next entry start clean.
    type(serial, "70000");
    QCOMPARE(serial->valueLabel()->text(), QString("65535"));
    QVERIFY(serial->entry()->text().isEmpty());
    // A new serial number also changes the global password, in the parameters and in the GBL_PSW
    // row. The row's label must go on showing asterisks although its value has changed.
    const int expectedPsw = settings_.globalPsw._calcGlobalPsw(65535);
    QCOMPARE(screen.generalParams().globalPsw, expectedPsw);
    QCOMPARE(psw->row().value, expectedPsw);
    QCOMPARE(psw->valueLabel()->text(), QString("***"));

    GeneralValueWidget* preatt = screen.rowWidget("PREATT");
    type(preatt, "12");
    QCOMPARE(preatt->valueLabel()->text(), QString("12"));
    // 30 is cut to this row's upper limit of 25, replacing the 12 entered before.
    type(preatt, "30");
    QCOMPARE(preatt->valueLabel()->text(), QString("25"));
    type(preatt, "-3");  // the field takes digits only
    QCOMPARE(preatt->valueLabel()->text(), QString("3"));

    GeneralValueWidget* barcode = screen.rowWidget("BARCODE");
    // 25 letters go in and the first 19 stay, in capitals: A to S. Nineteen is also the length of
    // the barcode the station composes.
    type(barcode, "abcdefghijklmnopqrstuvwxy");
    QCOMPARE(barcode->valueLabel()->text(), QString("ABCDEFGHIJKLMNOPQRS"));
    saveShot(screen, "extravalues_rows");
  }

  // Follows one row through a whole send, first accepted and then refused. The click merely opens
  // the session and the dialog; the frame goes out when the tag arrives.
  void sendWritesTheRowFrameAndClosesTheDialog() {
    CollaudoExtraValuesScreen screen(arguments("Collaudo"));
    screen.show();
    GeneralValueWidget* legacy = screen.rowWidget("LEGACY IN2");
    type(legacy, "1");
    QTest::mouseClick(legacy->sendButton(), Qt::LeftButton);
    QVERIFY(screen.writingDialog() != nullptr);
    QVERIFY(screen.writingDialog()->isVisible());
    saveShot(*screen.writingDialog(), "extravalues_writing");
    // Nothing may be written before a tag is there. The present() call below is what lets the
    // waiting session run.
    QVERIFY(peer_->writes().empty());
    QVERIFY(peer_->present());
    QCOMPARE(peer_->writes().size(), std::size_t{1});
    QCOMPARE(peer_->writes()[0], *generalValueFrame(legacy->row(), screen.generalParams()));
    // The comparison above uses the same frame builder as the screen and would miss an error
    // inside it. This literal pins the encoding: with 1 entered in this row, byte 16 goes out as
    // 3.
    QCOMPARE(peer_->writes()[0][16], std::uint8_t{3});
    QVERIFY(screen.writingDialog() == nullptr);
    QVERIFY(!peer_->sessionOpen());
    QVERIFY(!peer_->tagHeld());
    // The row says what became of it: done, or refused by the device.
    QCOMPARE(legacy->messageLabel()->text(), QString::fromStdString(t().opresult));
    // From here the peer answers with another direction byte, which the row has to report as a
    // refusal. The value typed before is still in the row, so the second click sends without a new
    // entry.
    peer_->setAnswerDirection(0xBB);
    QTest::mouseClick(legacy->sendButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    QCOMPARE(legacy->messageLabel()->text(), QString::fromStdString(t().factory_refused));
  }

  void temperatureIsReadAndShown() {
    NfcBytes image = peer_->image();
    // The image starts at frame byte 16, so index 0 is frame byte 16 and index 1 is byte 17. The
    // two values differ so that a swap of current and highest would show in the message.
    image[0] = 31;  // frame byte 16: now
    image[1] = 45;  // frame byte 17: highest
    peer_->setImage(image);
    CollaudoExtraValuesScreen screen(arguments("Collaudo"));
    screen.resize(600, 700);
    screen.show();
    GeneralValueWidget* temp = screen.rowWidget("TEMP");
    QCOMPARE(temp->messageLabel()->text(), QString("LEGGI TEMPERATURA"));
    QVERIFY(temp->sendButton() == nullptr);
    // One click leads to two sessions: the first writes the request, the second reads the value.
    // Each needs its own present().
    QTest::mouseClick(temp->getButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    QCOMPARE(peer_->writes().back(), *generalValueFrame(temp->row(), screen.generalParams()));
    // The controller waits for the value: the waiting page, and a read session.
    QVERIFY(std::holds_alternative<NfcState_WaitReadedValue>(screen.nfcBloc()->state()));
    QVERIFY(screen.currentBody()->findChild<WaitAlert*>() != nullptr);
    QVERIFY(screen.currentBody()->findChild<WaitAlert*>()->findChild<QLabel*>("waitMessage")->text() ==
            "Waiting data from device");
    saveShot(screen, "extravalues_waitvalue");
    // The second session was started by the controller itself once the request was written; no
    // further click took place.
    QCOMPARE(peer_->sessionsStarted(), 2);
    QVERIFY(peer_->present());
    // Counted from frame byte 0, eighteen bytes end with byte 17, the highest temperature set
    // above. A shorter read would lose it.
    QCOMPARE(peer_->readCounts().back(), std::size_t{18});
    QCOMPARE(temp->messageLabel()->text(), QString("[MAX: 45°C][NOW: 31°C]"));
    QVERIFY(std::holds_alternative<NfcState_Idle>(screen.nfcBloc()->state()));
    QVERIFY(screen.currentBody()->findChild<GeneralValueWidget*>() != nullptr);
  }

  // The cancel comes between the two sessions: the request is already written and the value not
  // yet read. The state ends as CommKO, not Idle, yet the rows come back.
  void cancelWhileWaitingForTheTemperatureGoesBackToTheRows() {
    CollaudoExtraValuesScreen screen(arguments("Collaudo"));
    screen.show();
    GeneralValueWidget* temp = screen.rowWidget("TEMP");
    QTest::mouseClick(temp->getButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    auto* wait = screen.currentBody()->findChild<WaitAlert*>();
    QVERIFY(wait && wait->cancelButton());
    QTest::mouseClick(wait->cancelButton(), Qt::LeftButton);
    QVERIFY(std::holds_alternative<NfcState_CommKO>(screen.nfcBloc()->state()));
    QVERIFY(!peer_->sessionOpen());
    QVERIFY(screen.currentBody()->findChild<GeneralValueWidget*>() != nullptr);
    // The row was fetched before the waiting page took its place and is used again here, so row
    // widgets have to survive the change of page. Its text is still the prompt, since no value
    // arrived.
    QCOMPARE(temp->messageLabel()->text(), QString("LEGGI TEMPERATURA"));
  }

  // The simulated clock moves 10 seconds in all: one pause between the two steps and one more
  // after the second, before the dialog closes.
  void upgradeSendsTwoStepsFiveSecondsApart() {
    CollaudoExtraValuesScreen screen(arguments("Collaudo"));
    screen.show();
    QTest::mouseClick(screen.rowWidget("UPGRADE")->sendButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    QCOMPARE(peer_->writes().size(), std::size_t{1});
    QCOMPARE(peer_->writes()[0], upgradeStepFrame(0));
    // During the pause no session is open, so a tag held to the reader is not served and step 1
    // cannot go out early.
    QVERIFY(!peer_->present());
    scheduler_->advance(std::chrono::milliseconds(5000));
    QVERIFY(peer_->present());
    QCOMPARE(peer_->writes()[1], upgradeStepFrame(1));
    // Step 1 is written but its pause is still running, so the dialog must stay. It closes with
    // the next 5000 ms.
    QVERIFY(screen.writingDialog() != nullptr);
    scheduler_->advance(std::chrono::milliseconds(5000));
    QVERIFY(screen.writingDialog() == nullptr);
    QVERIFY(log_.find("STEP 0 with 240 bytes from address 0x38000: ") != std::string::npos);
    QVERIFY(log_.find("STEP 1 done") != std::string::npos);
  }

  // Cancels before any tag has come. Nothing is typed first: the row can be sent with the value it
  // starts with.
  void cancelClosesTheWritingDialog() {
    CollaudoExtraValuesScreen screen(arguments("Collaudo"));
    screen.show();
    QTest::mouseClick(screen.rowWidget("PREATT")->sendButton(), Qt::LeftButton);
    auto* dialog = qobject_cast<WaitAlert*>(screen.writingDialog());
    QVERIFY(dialog && dialog->cancelButton());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // The screen has to forget the dialog as well as close it. The pointer taken above is not used
    // after the click, since the dialog may be gone.
    QVERIFY(screen.writingDialog() == nullptr);
    QVERIFY(!peer_->sessionOpen());
    // A tag that comes after the cancel must find no session, otherwise a frame the operator
    // called off would still be written.
    QVERIFY(!peer_->present());
    QVERIFY(peer_->writes().empty());
  }

  void stationComposesTheBarcodeAndAdvancesAfterASend() {
    // Other tests leave their serial number and barcode in this shared object. It is reset before
    // the screen is built, because the checks below expect the screen to have filled it from the
    // start serial.
    ParametriZentalo() = ParametriPerCollaudo{};
    CollaudoDspScreen screen(arguments("Stazione"));
    screen.resize(720, 900);
    screen.show();
    ZentaloWidget* panel = screen.panel();
    QVERIFY(panel);
    QCOMPARE(panel->serialText(), QString::fromStdString("00001").toStdString());
    QCOMPARE(ParametriZentalo().barcode.size(), std::size_t{19});
    QCOMPARE(ParametriZentalo().globalPsw, settings_.globalPsw._calcGlobalPsw(settings_.startSerial));
    // Fixes the date so that the barcode does not change with the day of the run. 15 January 2025
    // lies in the third week of the year and gives the 0325 in the expected text.
    panel->setDateSource([] { return CivilDate{2025, 1, 15}; });
    choose(panel->productList(), "D2");
    choose(panel->benchList(), "1");
    choose(panel->operatorList(), "C");
    choose(panel->brandList(), "Q");
    panel->hwPicker()->setValue(12);
    panel->fwPicker()->setValue(15);
    // Assistive tools see the pickers as spin boxes named by their row.
    QAccessibleInterface* hw = QAccessible::queryAccessibleInterface(panel->hwPicker());
    QCOMPARE(hw->role(), QAccessible::SpinBox);
    QCOMPARE(hw->text(QAccessible::Name), QString("HW: "));
    QCOMPARE(hw->valueInterface()->currentValue().toInt(), 12);
    // A value set by an assistive tool has to reach the picker itself. The 12 is put back below
    // because the expected barcode contains it.
    hw->valueInterface()->setCurrentValue(13);
    QCOMPARE(panel->hwPicker()->value(), 13);
    QCOMPARE(hw->valueInterface()->maximumValue().toInt(), 99);
    panel->hwPicker()->setValue(12);
    panel->setSerial(42);
    // The parts in order: product D2, bench 1, serial 00042, date 0325, a dash, operator C,
    // hardware 12, firmware 15, brand Q. Together they make 19 characters.
    QCOMPARE(panel->barcode(), std::string("D21000420325-C1215Q"));
    QCOMPARE(panel->barcodeLabel()->text(), QString("D21000420325-C1215Q"));
    saveShot(screen, "station");

    QTest::mouseClick(panel->sendSerialButton(), Qt::LeftButton);
    QVERIFY(panel->waitingDialog() && panel->waitingDialog()->isVisible());
    saveShot(*panel->waitingDialog(), "station_waiting");
    QVERIFY(peer_->present());
    // Computed for 42 before looking at the frame: once the send succeeds, the shared parameters
    // already hold the password for 43.
    const int psw42 = settings_.globalPsw._calcGlobalPsw(42);
    QCOMPARE(peer_->writes().back(), serialAndBarcodeFrame(42, psw42, "D21000420325-C1215Q"));
    // The whole list is compared, so this send made exactly one read, of 16 bytes, to fetch the
    // device's answer.
    QCOMPARE(peer_->readCounts(), std::vector<std::size_t>{16});
    QVERIFY(panel->waitingDialog() == nullptr);
    QCOMPARE(panel->serial(), 43);
    QCOMPARE(panel->serialPicker()->value(), 43);
    QCOMPARE(panel->barcode(), std::string("D21000430325-C1215Q"));
    QCOMPARE(ParametriZentalo().serialNumber, 43);
    // After a send the shared barcode still names the unit just written, while the serial number
    // and the password beside it already belong to the next one, 43.
    QCOMPARE(ParametriZentalo().barcode, std::string("D21000420325-C1215Q"));
    QCOMPARE(ParametriZentalo().globalPsw, settings_.globalPsw._calcGlobalPsw(43));

    // A frame the tag does not take leaves the serial number where it was,
    // and says so instead of closing like a success.
    peer_->refuseWrites();
    // The tag is found but takes no frame, so present() still succeeds. What shows the failure is
    // the serial number staying at 43 and the failure dialog replacing the waiting one.
    QTest::mouseClick(panel->sendSerialButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    QCOMPARE(panel->serial(), 43);
    QVERIFY(panel->waitingDialog() == nullptr);
    QVERIFY(panel->failureDialog() != nullptr && panel->failureDialog()->isVisible());
    QTest::mouseClick(panel->failureDialog()->findChild<QAbstractButton*>("factoryFailureClose"), Qt::LeftButton);
  }

  // On a tag left on the reader the device's answer is awaited: a late one
  // moves the station on, a silent device leaves the serial number where it
  // was and says the unit may or may not hold it.
  void serialAdvancesOnlyOnTheDevicesAnswer() {
    CollaudoDspScreen screen(arguments("Stazione"));
    screen.show();
    ZentaloWidget* panel = screen.panel();
    panel->setSerial(42);
    // The first reads bring no answer yet, so present() returns with the serial number still at 42
    // and the dialog open. The remaining reads happen as the scheduler advances, and 500 ms is
    // enough for them.
    peer_->answerAfterReads(4);
    QTest::mouseClick(panel->sendSerialButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    QCOMPARE(panel->serial(), 42);
    QVERIFY(panel->waitingDialog() != nullptr);
    scheduler_->advance(std::chrono::milliseconds(500));
    QCOMPARE(panel->serial(), 43);
    QVERIFY(panel->waitingDialog() == nullptr);

    // With -1 the peer does not answer at all. Six simulated seconds take the station past its
    // waiting time, and the serial number stays at 43.
    peer_->answerAfterReads(-1);
    QTest::mouseClick(panel->sendSerialButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    scheduler_->advance(std::chrono::seconds(6));
    QCOMPARE(panel->serial(), 43);
    QVERIFY(panel->failureDialog() != nullptr && panel->failureDialog()->isVisible());
    QVERIFY(panel->failureDialog()->findChild<QLabel*>() != nullptr);
    bool saysSo = false;
    // Searches all labels of the dialog, so the check depends on the wording and not on which
    // label carries it.
    for (const QLabel* label : panel->failureDialog()->findChildren<QLabel*>()) {
      saysSo = saysSo || label->text().contains("may or may not have taken");
    }
    QVERIFY(saysSo);
  }

  // The last serial number goes to one unit only: the next send is refused.
  void stationNeverSendsTheSameSerialTwice() {
    CollaudoDspScreen screen(arguments("Stazione"));
    screen.show();
    ZentaloWidget* panel = screen.panel();
    // 65535 is the top of the range. After the successful send there is no next number, so the
    // panel still shows one that is already used.
    panel->setSerial(65535);
    QTest::mouseClick(panel->sendSerialButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    QCOMPARE(panel->serial(), 65535);  // the last one: it cannot advance
    // Counted between the two clicks. The refusal has to come before a session opens, so this
    // number must be the same at the end.
    const std::size_t writes = peer_->writes().size();
    QTest::mouseClick(panel->sendSerialButton(), Qt::LeftButton);
    QVERIFY(panel->waitingDialog() == nullptr);
    QVERIFY(panel->failureDialog() != nullptr && panel->failureDialog()->isVisible());
    QStringList texts;
    for (const QLabel* label : panel->failureDialog()->findChildren<QLabel*>()) texts << label->text();
    QVERIFY2(texts.join('\n').contains("Serial 65535 was already sent to a unit"), qPrintable(texts.join('\n')));
    QCOMPARE(peer_->writes().size(), writes);
  }

  void stationSerialButtonsAndTestMode() {
    CollaudoDspScreen screen(arguments("Stazione"));
    screen.show();
    ZentaloWidget* panel = screen.panel();
    panel->setSerial(10);
    // 10 - 10 would be 0, which is no valid serial number here. The step is dropped as a whole:
    // the value stays 10 and is not cut to 1.
    QTest::mouseClick(panel->serialButton("-10"), Qt::LeftButton);
    QCOMPARE(panel->serial(), 10);
    QCOMPARE(panel->serialText(), std::string("00010"));
    panel->setSerial(65534);
    QTest::mouseClick(panel->serialButton("+1"), Qt::LeftButton);
    QCOMPARE(panel->serial(), 65535);
    // At the upper end a step is dropped too, so 65535 does not wrap round to 0. A step of -1000
    // from there gives 64535.
    QTest::mouseClick(panel->serialButton("+1"), Qt::LeftButton);
    QCOMPARE(panel->serial(), 65535);
    QTest::mouseClick(panel->serialButton("-1000"), Qt::LeftButton);
    QCOMPARE(panel->serial(), 64535);

    QTest::mouseClick(panel->collaudoButton(), Qt::LeftButton);
    QVERIFY(peer_->present());
    QCOMPARE(peer_->writes().back(), collaudoFrame());
    // The serial buttons above cause no reads, so the list holds just the one answer to the
    // test-mode frame.
    QCOMPARE(peer_->readCounts(), std::vector<std::size_t>{16});
    QVERIFY(panel->waitingDialog() == nullptr);

    // A session that cannot start is logged and leaves no dialog.
    peer_->failNextStart();
    // The refusal comes at the click, so there is no present() here: the dialog has to be gone as
    // soon as the click returns.
    QTest::mouseClick(panel->collaudoButton(), Qt::LeftButton);
    QVERIFY(panel->waitingDialog() == nullptr);
    QVERIFY(log_.find("ERRORE: scripted: session refused") != std::string::npos);
  }

  // Sends a user password and a serial number from the rows, then the same serial number from the
  // station, and searches the labels and the joined log for the passwords. The blocks destroy the
  // first screen before the second is built, while the log keeps the lines of both.
  void noPasswordReachesTheLogOrTheScreen() {
    const int global = settings_.globalPsw._calcGlobalPsw(4242);
    {
      CollaudoExtraValuesScreen screen(arguments("Collaudo"));
      screen.show();
      GeneralValueWidget* user = screen.rowWidget("USR_PSW");
      QCOMPARE(user->entry()->echoMode(), QLineEdit::Password);
      type(user, "777");
      QTest::mouseClick(user->sendButton(), Qt::LeftButton);
      QVERIFY(peer_->present());
      GeneralValueWidget* serial = screen.rowWidget("SERIAL");
      type(serial, "4242");
      QTest::mouseClick(serial->sendButton(), Qt::LeftButton);
      QVERIFY(peer_->present());
      QCOMPARE(peer_->writes().size(), std::size_t{2});
      QCOMPARE(user->row().value, 777);
      for (const QLabel* label : screen.findChildren<QLabel*>()) {
        for (const QString& secret : {QString("777"), QString::number(global)}) {
          // The label is split into whole numbers, so a password counts when it stands alone and
          // not when its digits happen to lie inside a longer number.
          QVERIFY2(!label->text().split(QRegularExpression("\\D+")).contains(secret), qPrintable(label->text()));
        }
      }
    }
    {
      CollaudoDspScreen screen(arguments("Stazione"));
      screen.show();
      // The same serial number gives the same global password, so the one value computed at the
      // top serves for the station's log lines too.
      screen.panel()->setSerial(4242);
      QTest::mouseClick(screen.panel()->sendSerialButton(), Qt::LeftButton);
      QVERIFY(peer_->present());
    }
    // This line and the next prove that the sends were logged, with the password bytes masked.
    // Without them the searches below would also pass on an empty log.
    QVERIFY(log_.find("Actual NFC: serial=04242") != std::string::npos);
    QVERIFY(log_.find("data: [146, 16, ***, ***") != std::string::npos);
    for (const std::string& secret : {std::string("777"), std::to_string(global)}) {
      QVERIFY2(log_.find(secret) == std::string::npos, secret.c_str());
    }
    // Nor as bytes: 777 = 0x0309, the global password low and high byte.
    QVERIFY(log_.find("[9, 3") == std::string::npos && log_.find(", 9, 3,") == std::string::npos);
    // Builds the two bytes as the dump would print them after 146, 16. The closing comma and space
    // keep a high byte of 1 from matching the start of 12.
    const std::string globalBytes =
        std::to_string(global & 0xFF) + ", " + std::to_string(global >> 8) + ", ";
    QVERIFY2(log_.find("146, 16, " + globalBytes) == std::string::npos, globalBytes.c_str());
  }

  // The dialogs are laid out inside the screen and not opened as windows, so they can all be
  // visible at once and be compared by position.
  void galleryShowsFiveDialogsInPlace() {
    CollaudoTestGraphicsScreen screen(arguments("Grafica"));
    screen.resize(480, 1800);
    screen.show();
    QCOMPARE(screen.appBar()->title(), QString("Grafica"));
    const QList<QWidget*> dialogs = screen.dialogs();
    QCOMPARE(dialogs.size(), 5);
    const QStringList messages = {"STAY CLOSER", "DON'T MOVE", "STAY CLOSER", "DON'T MOVE"};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(dialogs[i]->findChild<QLabel*>("waitMessage")->text(), messages[i]);
      QVERIFY(dialogs[i]->findChild<ProgressRing*>() == nullptr);
      QVERIFY(dialogs[i]->isVisible());
    }
    QCOMPARE(dialogs[1]->findChild<QLabel*>("waitImage")->pixmap().isNull(), false);
    QCOMPARE(dialogs[3]->findChild<QLabel*>("waitImage")->pixmap().isNull(), false);
    QCOMPARE(dialogs[4]->findChild<QLabel*>("alertTitle")->text(), QString("OP FINISHED"));
    QCOMPARE(dialogs[4]->findChild<QLabel*>("alertMessage")->text(), QString("OK"));
    // A larger y for the second dialog shows that the dialogs are stacked and do not cover one
    // another's top edge.
    QVERIFY(dialogs[1]->y() > dialogs[0]->y());
    saveShot(screen, "gallery");
  }
};

// The class uses Q_OBJECT and is defined in a .cpp file, so the generated moc code has to be
// included after it; without it the test does not link.
QTEST_MAIN(CollaudoScreensTest)
#include "collaudo_screens_test.moc"
