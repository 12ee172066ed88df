// The shared controls: expandable action button, password dialog, waiting and
// result dialogs, hidden slot placeholder.
#include "screen/nfc/bloc_nfc.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QSignalSpy>
#include <QtTest>

#include "global_var.h"
#include "manual_scheduler.h"
#include "widgets/nfc_widgets/wait_alert.h"
#include "widgets/dsp_widgets/slot_dab_widget.h"
#include "widgets/expandable_fab.h"
#include "widgets/utils_widgets/password_req_widget.h"

namespace {
// Clicks where a user would: on the topmost child that takes mouse events.
void clickAt(QWidget& root, QPoint pos) {
  QWidget* target = root.childAt(pos);
  if (target == nullptr) target = &root;
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(&root, pos));
}

struct FabHost {
  QWidget window;
  ExpandableFab* fab = nullptr;
  int pressed[3] = {0, 0, 0};

  explicit FabHost(int actions) {
    QList<ActionButton*> children;
    for (int i = 0; i < actions; ++i)
      children.append(new ActionButton([this, i] { ++pressed[i]; }, QIcon(), OrvUsbDefaults()));
    fab = new ExpandableFab(QIcon(), 100, children, OrvUsbDefaults(), &window);
    window.resize(500, 400);
    fab->setGeometry(0, 0, 500, 400);
    window.show();
  }
  void openFully() {
    fab->_toggle();
    QTRY_VERIFY2(!fab->isAnimating(), "fan did not finish opening");
  }
};

// A screen that owns an NFC controller, as the device manager does.
class NfcScreen : public QWidget, public NfcBlocProvider {
 public:
  NfcScreen() : bloc(scheduler) {}
  NfcBloc* nfcBloc() const override { return const_cast<NfcBloc*>(&bloc); }
  ManualScheduler scheduler;
  NfcBloc bloc;
};

QPointF bottomRight(const QWidget* w) { return QPointF(w->x() + w->width(), w->y() + w->height()); }
}  // namespace

class SharedDialogsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void fanGeometry_data() {
    QTest::addColumn<int>("actions");
    QTest::addColumn<QList<double>>("angles");
    QTest::newRow("two") << 2 << QList<double>{0.0, 90.0};
    QTest::newRow("three") << 3 << QList<double>{0.0, 45.0, 90.0};
  }
  void fanGeometry() {
    QFETCH(int, actions);
    QFETCH(QList<double>, angles);
    FabHost host(actions);
    ExpandableFab& fab = *host.fab;
    // Closed: every action sits at the corner, hidden and turned a quarter.
    for (int i = 0; i < actions; ++i) QVERIFY(!fab.fanChildren()[i]->isVisible());
    host.openFully();
    QCOMPARE(fab.expandProgress(), 1.0);
    const QPointF origin(500 - 4, 400 - 4);
    QCOMPARE(fab.fanOrigin(), origin);
    for (int i = 0; i < actions; ++i) {
      QCOMPARE(fab.directionOf(i), angles[i]);
      const double rad = qDegreesToRadians(angles[i]);
      const QPointF expected = origin - QPointF(100 * std::cos(rad), 100 * std::sin(rad));
      const QPointF got = bottomRight(fab.fanChildren()[i]);
      QVERIFY2(std::abs(got.x() - expected.x()) <= 0.5 && std::abs(got.y() - expected.y()) <= 0.5,
               qPrintable(QString("action %1 at %2,%3").arg(i).arg(got.x()).arg(got.y())));
      QVERIFY(fab.fanChildren()[i]->isVisible());
      QCOMPARE(fab.fanChildren()[i]->turnDegrees(), 0.0);
      QCOMPARE(fab.fanChildren()[i]->opacity(), 1.0);
    }
    if (actions == 2) {
      // Exactly left of and exactly above the corner.
      QCOMPARE(bottomRight(fab.fanChildren()[0]), QPointF(396, 396));
      QCOMPARE(bottomRight(fab.fanChildren()[1]), QPointF(496, 296));
    }
    QCOMPARE(fab.mainScale(), 0.7);
    QCOMPARE(fab.mainOpacity(), 0.0);
  }

  void fanCurves() {
    // Forward: fast-out-slow-in; backward: ease-out-quad; main button: ease-out
    // on the first half, ease-in-out from 25 %.
    QVERIFY(std::abs(ExpandableFab::fastOutSlowIn().valueForProgress(0.5) - 0.8) < 0.03);
    QVERIFY(std::abs(ExpandableFab::easeOutQuad().valueForProgress(0.5) - 0.75) < 0.03);
    QVERIFY(std::abs(ExpandableFab::easeInOut().valueForProgress(0.5) - 0.5) < 0.01);
  }

  void quickDoubleTapReversesFromCurrentValue() {
    // Catch the fan mid-way; a machine too busy to show a frame within the
    // 250 ms gets a few more tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
      FabHost host(2);
      ExpandableFab& fab = *host.fab;
      fab._toggle();
      QTRY_VERIFY(fab.controllerValue() > 0.2);
      const double valueAtReversal = fab.controllerValue();
      const double progressAtReversal = fab.expandProgress();
      if (valueAtReversal >= 0.95) continue;
      fab._toggle();
      QVERIFY(!fab.isOpen());
      // No jump: the controller and the fan's progress go on from where they were.
      QVERIFY(std::abs(fab.controllerValue() - valueAtReversal) < 0.05);
      QVERIFY2(std::abs(fab.expandProgress() - progressAtReversal) < 0.08,
               qPrintable(QString("%1 -> %2").arg(progressAtReversal).arg(fab.expandProgress())));
      QVERIFY(fab.isAnimating());
      double last = fab.controllerValue();
      while (fab.isAnimating()) {
        QTest::qWait(10);
        QVERIFY(fab.controllerValue() <= last);  // only backwards from there
        last = fab.controllerValue();
      }
      QCOMPARE(fab.controllerValue(), 0.0);
      for (ActionButton* child : fab.fanChildren()) QVERIFY(!child->isVisible());
      return;
    }
    QSKIP("the fan was never caught mid-way on this machine");
  }

  void tapsWhileOpen() {
    FabHost host(2);
    ExpandableFab& fab = *host.fab;
    // Closed: the main button opens the fan.
    clickAt(host.window, QPoint(500 - 48, 400 - 48));
    QVERIFY(fab.isOpen());
    QTRY_VERIFY(!fab.isAnimating());
    // A tap on the faded main button, away from the close button, does nothing.
    clickAt(host.window, QPoint(500 - 88, 400 - 50));
    QVERIFY(fab.isOpen());
    QVERIFY(!fab.isAnimating());
    // Pressing an action runs it and leaves the fan open.
    ActionButton* first = fab.fanChildren()[0];
    clickAt(host.window, first->geometry().center());
    QCOMPARE(host.pressed[0], 1);
    QCOMPARE(host.pressed[1], 0);
    QVERIFY(fab.isOpen());
    // The close button under the main button closes it.
    clickAt(host.window, QPoint(500 - 35, 400 - 35));
    QVERIFY(!fab.isOpen());
    QTRY_VERIFY(!fab.isAnimating());
    QCOMPARE(fab.mainOpacity(), 1.0);
    QCOMPARE(fab.mainScale(), 1.0);
    // Outside the buttons the control lets clicks through to what is below.
    QVERIFY(!fab.mask().contains(QPoint(10, 10)));
  }

  void passwordEntries_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("number");
    QTest::newRow("0-0-0") << "000" << true << 0;
    QTest::newRow("leading zeros") << "007" << true << 7;
    QTest::newRow("highest") << "999" << true << 999;
    QTest::newRow("two digits stay open") << "12" << false << -1;
    QTest::newRow("letters are not taken") << "1a2b" << false << -1;
    QTest::newRow("letters between digits") << "4-5x6" << true << 456;
  }
  void passwordEntries() {
    QFETCH(QString, typed);
    QFETCH(bool, closed);
    QFETCH(int, number);
    PasswordReqWidget dialog("Insert password");
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The field has the focus at once: typing needs no click.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog.field()));
    QTest::keyClicks(QApplication::focusWidget(), typed);
    if (closed) {
      QCOMPARE(finished.count(), 1);
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(dialog.passcode(), std::optional<int>(number));
      QVERIFY(!dialog.isVisible());
    } else {
      QCOMPARE(finished.count(), 0);
      QVERIFY(dialog.isVisible());
      QVERIFY(!dialog.passcode().has_value());
      // Closed any other way: no value.
      QTest::keyClick(&dialog, Qt::Key_Escape);
      QCOMPARE(finished.count(), 1);
      QVERIFY(!dialog.passcode().has_value());
    }
  }

  void passwordBoxesShowProgress() {
    PasswordReqWidget dialog("Insert new password");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    PinCodeField* field = dialog.field();
    QCOMPARE(field->boxState(0), PinCodeField::BoxState::next);
    QCOMPARE(field->boxState(1), PinCodeField::BoxState::toCome);
    QTest::keyClick(field, Qt::Key_5);
    QCOMPARE(field->boxState(0), PinCodeField::BoxState::filled);
    QCOMPARE(field->boxState(1), PinCodeField::BoxState::next);
    QCOMPARE(field->boxState(2), PinCodeField::BoxState::toCome);
    // Backspace takes the digit off again; the dialog stays.
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QString());
    QCOMPARE(dialog.findChild<QLabel*>("passwordMessage")->text(), QString("Insert new password"));
    // The field's menu offers paste and nothing else.
    QStringList menuEntries;
    QTimer::singleShot(50, [&menuEntries] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        for (const QAction* action : popup->actions())
          if (!action->isSeparator()) menuEntries << action->text();
        popup->close();
      }
    });
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field, &menuEvent);
    QCOMPARE(menuEntries, QStringList({"Paste"}));
    // Copy, cut and select-all are off; paste of digits completes the entry.
    QTest::keyClick(field, Qt::Key_3);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(field->selectedText(), QString());
    QApplication::clipboard()->setText("x9");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(field->text(), QString("3"));
    QApplication::clipboard()->setText("41");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(dialog.passcode(), std::optional<int>(341));
  }

  void waitAlertWithoutPicture() {
    QWidget screen;
    WaitAlert alert("LEAN ON DEVICE TOP", "Reading...", false, QColor(0xFF, 0x98, 0x00), Qt::black, "none", &screen);
    alert.show();
    QVERIFY(alert.findChild<QWidget*>("cancelButton") == nullptr);
    QVERIFY(alert.findChild<QWidget*>("waitImage") == nullptr);
    QVERIFY(alert.findChild<QWidget*>("progressRing") == nullptr);
    QCOMPARE(alert.findChild<QLabel*>("waitTitle")->text(), QString("LEAN ON DEVICE TOP"));
    QCOMPARE(alert.findChild<QLabel*>("waitMessage")->text(), QString("Reading..."));
    // Only the caller closes it.
    QTest::keyClick(&alert, Qt::Key_Escape);
    QVERIFY(alert.isVisible());
  }

  void waitAlertCancelTellsTheScreensController() {
    NfcScreen screen;
    auto* alert = new WaitAlert("LEAN ON DEVICE TOP", "DON'T MOVE", true, QColor(0x4C, 0xAF, 0x50), Qt::white,
                                "assets/images/logo_ORV.png", &screen);
    alert->show();
    QVERIFY(alert->findChild<QWidget*>("progressRing") != nullptr);
    QVERIFY(alert->findChild<QWidget*>("waitImage") != nullptr);
    QCOMPARE(alert->findChild<QLabel*>("cancelText")->text(), QString("CANCEL"));
    QVERIFY(findNfcBloc(alert) == &screen.bloc);
    QTest::mouseClick(alert->cancelButton(), Qt::LeftButton);
    const auto* ko = std::get_if<NfcState_CommKO>(&screen.bloc.state());
    QVERIFY(ko != nullptr);
    QCOMPARE(ko->text, std::string("OP CANCELED"));
    // The dialog stays until its caller reacts.
    QVERIFY(alert->isVisible());
  }

  void generalAlert() {
    GeneralAlert alert("Factory values", "OK");
    alert.show();
    QCOMPARE(alert.findChild<QLabel*>("alertTitle")->text(), QString("Factory values"));
    QCOMPARE(alert.findChild<QLabel*>("alertMessage")->text(), QString("OK"));
    QCOMPARE(alert.findChild<QLabel*>("alertIcon")->property("iconName").toString(), QString("check_circle_outline"));
    QVERIFY(alert.findChildren<QAbstractButton*>().isEmpty());
  }

  void slotDabWidgetTakesNoSpace() {
    SlotDabWidget placeholder;
    QCOMPARE(placeholder.sizeHint().height(), 0);
    QCOMPARE(placeholder.maximumHeight(), 0);
    QVERIFY(placeholder.testAttribute(Qt::WA_TransparentForMouseEvents));
  }
};

QTEST_MAIN(SharedDialogsTest)
#include "shared_dialogs_test.moc"
