// The NFC service screens (reader test, bridge identification) against a
// scripted NFC peer, and on a computer without a reader.

#include "screen/nfc/bloc_nfc.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_dm_ports.h"
#include "global_var.h"
#include "navigator.h"
#include "platform/app_services.h"
#include "platform/asset_store.h"
#include "no_reader_nfc_tag_service.h"
#include "scripted_nfc_peer.h"
#include "shown_widgets.h"
#include "screen/device_manager/device_manager_screen.h"
#include "screen/test_nfc/test_nfc.h"
#include "screen/test_nfc/test_nfc_brdg.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"
#include "route_generator.h"

// Checks the two NFC service pages from opening to result, with a scripted peer in place of the
// reader and fake asset and hotplug services. Each test starts from a fresh navigator holding only
// a home page. It opens a page by route, presents the tag by hand, then reads the notice or result
// alert and follows its buttons. The reader test needs one presentation, the bridge identification
// two, with a new session between them. The declaration here lets optional payloads be used as a
// column of test data.
Q_DECLARE_METATYPE(std::optional<NfcBytes>)

namespace {

using Bytes = std::vector<std::uint8_t>;
// Used both as the scripted peer's own identity and as the model whose description device 55
// borrows.
constexpr int kBridgeId = 120;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Keeps the order in which findChildren returns the buttons, and the expected lists depend on it:
// the "Go to" button comes before CLOSE.
QStringList buttonTexts(const ResultAlert* alert) {
  QStringList texts;
  for (const auto* button : alert->findChildren<QPushButton*>()) texts << button->text();
  return texts;
}

}  // namespace

class ServiceNfcScreensTest : public QObject {
  Q_OBJECT

 private:
  // Shared with NfcHelper, so the test can go on scripting the same peer that the screens talk to.
  std::shared_ptr<ScriptedNfcPeer> peer_;
  std::shared_ptr<FakeDmAssetStore> assets_;
  std::unique_ptr<Navigator> navigator_;
  // A QPointer turns null when the page is deleted, so a test can tell that home is still alive
  // and not just that some page is on top.
  QPointer<QWidget> home_;
  // Filled by the log sink set in init and emptied after every test, so a match can only come from
  // the current one.
  std::vector<std::string> log_;

  // Matches part of an entry, so callers can give only the fixed part of a message.
  bool logged(const std::string& line) const {
    for (const std::string& entry : log_) {
      if (entry.find(line) != std::string::npos) return true;
    }
    return false;
  }

  // The default argument is evaluated at each call, so it picks up the FlavorDefaults assigned in
  // initTestCase.
  RouteArguments arguments(const QString& title, const CustomDefaults& values = FlavorDefaults) const {
    RouteArguments args;
    args.title = title;
    args.customValues = values;
    return args;
  }

  // The screen the route name opens, on top of the stack.
  template <class Screen>
  Screen* open(const QString& route, const RouteArguments& args) {
    QWidget* page = navigator_->pushNamed(route, args);
    // Null when the page came from another route or has another type, so a single check by the
    // caller covers both.
    return RouteGenerator::routeNameOf(page) == route ? qobject_cast<Screen*>(page) : nullptr;
  }

  // The bridge answers the identification of the device `attachedId`; the
  // screen goes through its two presentations.
  TestBrdgScreen* identify() {
    auto* screen = open<TestBrdgScreen>(Routes::testBrdg, arguments("BRDG-02 WHOIS?"));
    // The first presentation. It must succeed before the screen can ask for the second one.
    if (screen == nullptr || !peer_->present()) return nullptr;
    // The Qt check macros leave by a plain return, which a function returning a pointer cannot
    // contain, so they sit in a lambda called on the spot.
    [&] {
      // The session for the second presentation opens on its own after the first, so it has to be
      // awaited.
      QTRY_VERIFY(peer_->sessionOpen());
      QVERIFY(std::holds_alternative<NfcState_ChangeAlert>(screen->nfcState()));
      QVERIFY(screen->waitAlert() != nullptr);
      QCOMPARE(labelText(screen->waitAlert(), "waitTitle"), QString("DON'T MOVE"));
      QCOMPARE(labelText(screen->waitAlert(), "waitMessage"), QString("Reading Config"));
      QVERIFY(screen->waitAlert()->styleSheet().contains("#4caf50"));  // green
      QVERIFY(screen->waitAlert()->cancelButton() != nullptr);
    }();
    // A failed check above only leaves the lambda, so the test state is asked here before the tag
    // is presented a second time. Callers get null on either failure.
    if (QTest::currentTestFailed() || !peer_->present()) return nullptr;
    return screen;
  }

 private Q_SLOTS:
  // Runs once, before any init, so every screen in the tests sees these defaults.
  void initTestCase() { FlavorDefaults = DummyDefaults(); }

  // Runs before each test and each data row. The services are put in place before the navigator
  // exists, so no screen can start without them.
  void init() {
    peer_ = std::make_shared<ScriptedNfcPeer>(kBridgeId, 576);
    NfcHelper::setService(peer_);
    setHotplugService(std::make_shared<FakeDmHotplugService>());
    // Device 55 is "X"; its description is the bridge model's under that name.
    assets_ = std::make_shared<FakeDmAssetStore>();
    assets_->describeDeviceAs(55, "X", kBridgeId);
    setAssetStore(assets_);
    setLogSink([this](const std::string& line) { log_.push_back(line); });
    navigator_ = std::make_unique<Navigator>();
    navigator_->resize(480, 800);
    auto* home = new QLabel("home");
    home->setObjectName("home");
    home_ = home;
    // Home is the bottom page, so depth 1 means that everything a test opened has gone.
    navigator_->push(home);
    navigator_->show();
    // The window must be on screen for the later visibility checks and mouse clicks to work.
    QVERIFY(QTest::qWaitForWindowExposed(navigator_.get()));
  }

  void cleanup() {
    // The navigator goes first, while the peer, the assets and the log sink are still installed
    // for screens that use them as they close.
    navigator_.reset();
    // Lets pending events run before the services are taken away.
    QTest::qWait(10);
    // The sink captures this test object, so it is removed here and does not outlast the test.
    setLogSink({});
    log_.clear();
    NfcHelper::setService(nullptr);
    setHotplugService(nullptr);
    setAssetStore(nullptr);
  }

  void readerTestShowsTheTagText_data() {
    QTest::addColumn<std::optional<NfcBytes>>("payload");
    QTest::addColumn<QString>("shown");
    // Only the leading byte 2 is cut. The language code after it stays, so the bytes 2, e, n, H, i
    // show as "enHi".
    QTest::newRow("status byte 2 dropped") << std::optional<NfcBytes>(Bytes{2, 'e', 'n', 'H', 'i'}) << "enHi";
    // The first byte here is the letter A, value 0x41, which is part of the text and must not be
    // cut as a status byte.
    QTest::newRow("first character A kept") << std::optional<NfcBytes>(bytesOf("ABC")) << "ABC";
    QTest::newRow("first character 0 kept") << std::optional<NfcBytes>(bytesOf("0x")) << "0x";
    // An empty payload is still a record and shows as empty text. The next row has no record at
    // all and shows the message instead. Both count as "Test OK".
    QTest::newRow("empty payload") << std::optional<NfcBytes>(Bytes{}) << "";
    QTest::newRow("no NDEF record") << std::optional<NfcBytes>() << "Tag not readable\n Your device is ok anymore";
  }
  void readerTestShowsTheTagText() {
    QFETCH(std::optional<NfcBytes>, payload);
    QFETCH(QString, shown);
    peer_->setNdefValue(payload);
    QPointer<TestNfcScreen> screen = open<TestNfcScreen>(Routes::testNfc, arguments("NFC Test"));
    QVERIFY(screen);
    QCOMPARE(screen->appBar()->title(), QString("NFC Test"));
    QVERIFY(logged("TestNfcScreen.BUILD -> generate BLoC for Nfc Test"));

    // Waiting: the orange notice sits in the page, with the cancel button.
    QVERIFY(peer_->sessionOpen());
    WaitAlert* wait = screen->waitAlert();
    QVERIFY(wait != nullptr);
    // The notice is part of the page and not a window of its own, so it goes away with the page.
    QVERIFY(!wait->isWindow());
    QVERIFY(wait->isVisible());
    QCOMPARE(labelText(wait, "waitTitle"), QString("NFC Test"));
    QCOMPARE(labelText(wait, "waitMessage"), QString("LEAN ON DEVICE TOP"));
    QVERIFY(wait->styleSheet().contains("#ff9800"));
    QVERIFY(wait->findChild<QWidget*>("progressRing") == nullptr);
    QVERIFY(wait->cancelButton() != nullptr);

    QVERIFY(peer_->present());
    ResultAlert* alert = shownResult(screen);
    QVERIFY(alert != nullptr);
    QVERIFY(screen->waitAlert() == nullptr);  // no notice once the test is over
    QCOMPARE(labelText(alert, "resultAlertTitle"), QString("Test OK"));
    QCOMPARE(labelText(alert, "resultAlertText"), shown);
    QCOMPARE(alert->findChild<QLabel*>("resultAlertIcon")->property("iconName").toString(), QString("thumb_up"));
    QCOMPARE(alert->property("background").value<QColor>(), QColor(0x4C, 0xAF, 0x50));
    QCOMPARE(buttonTexts(alert), QStringList{"CLOSE"});
    QVERIFY(logged("executing _showAlert function msg=Test OK tag=["));

    // Escape does not dismiss it; CLOSE goes back to the screen below.
    QTest::keyClick(alert, Qt::Key_Escape);
    QVERIFY(alert->isVisible());
    QTest::mouseClick(alert->findChild<QPushButton*>("resultAlertClose"), Qt::LeftButton);
    QCOMPARE(navigator_->depth(), 1);
    QCOMPARE(navigator_->top(), home_.data());
    // Polled because the page is off the stack at once but may be deleted only when events run.
    QTRY_VERIFY(screen.isNull());
  }

  void readerTestCancelledGivesTestKo() {
    QPointer<TestNfcScreen> screen = open<TestNfcScreen>(Routes::testNfc, arguments("NFC Test"));
    QVERIFY(screen);
    QTest::mouseClick(screen->waitAlert()->cancelButton(), Qt::LeftButton);
    QVERIFY(!peer_->sessionOpen());
    // The emptiness check comes first because back() on an empty list is undefined.
    QVERIFY(!peer_->stops().empty() && peer_->stops().back().isError);
    ResultAlert* alert = shownResult(screen);
    QVERIFY(alert != nullptr);
    QCOMPARE(labelText(alert, "resultAlertTitle"), QString("Test KO"));
    // A cancelled test has no tag to show, so the text stays empty under the "Test KO" title.
    QCOMPARE(labelText(alert, "resultAlertText"), QString());
    QCOMPARE(alert->findChild<QLabel*>("resultAlertIcon")->property("iconName").toString(), QString("thumb_down"));
    QCOMPARE(alert->property("background").value<QColor>(), QColor(0xF4, 0x43, 0x36));
    QTest::mouseClick(alert->findChild<QPushButton*>("resultAlertClose"), Qt::LeftButton);
    QCOMPARE(navigator_->top(), home_.data());
  }

  void bridgeIdentificationOutcomes_data() {
    QTest::addColumn<int>("attached");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QStringList>("buttons");
    // The only row with two buttons: the device can be opened only when a description gives it a
    // name.
    QTest::newRow("found") << 55 << 0xAA << false << "Connected Device: " << "X" << "thumb_up"
                           << QColor(0x4C, 0xAF, 0x50) << QStringList{"Go to X", "CLOSE"};
    // Identifier 99 has no description in the fake store, so the name falls back to "UNKNOWN" and
    // no "Go to" button is offered.
    QTest::newRow("unknown") << 99 << 0xAA << false << "Connected Device: " << "UNKNOWN" << "thumb_down"
                             << QColor(0xFF, 0xEB, 0x3B) << QStringList{"CLOSE"};
    // The same device 55 is attached as in the first row. The different direction value alone
    // turns the result into a timeout.
    QTest::newRow("timeout") << 55 << 0xBB << false << "TIMEOUT!" << "NO DEVICE FOUND" << "thumb_down"
                             << QColor(0xF4, 0x43, 0x36) << QStringList{"CLOSE"};
    // Direction and device match the first row, but the peer does not answer, which is reported as
    // a general error and not as a timeout.
    QTest::newRow("nothing read") << 55 << 0xAA << true << "GENERAL ERROR" << "SOMETHING GONE WRONG"
                                  << "thumb_down" << QColor(0xF4, 0x43, 0x36) << QStringList{"CLOSE"};
  }
  void bridgeIdentificationOutcomes() {
    QFETCH(int, attached);
    QFETCH(int, direction);
    QFETCH(bool, silent);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QFETCH(QColor, background);
    QFETCH(QStringList, buttons);
    // The peer is scripted before the page opens, because identify runs through both presentations
    // in one go.
    peer_->actAsBridge();
    peer_->setAttachedDevice(attached);
    peer_->setIdentifyDirection(direction);
    if (silent) peer_->stopAnswering();

    QPointer<TestBrdgScreen> screen = identify();
    QVERIFY(screen);
    QVERIFY(logged("TestBrdgScreen.BUILD -> generate BLoC for BRDG02 Test"));
    // Exactly one request is written in every row, also when the peer stays silent, so there is no
    // retry.
    QCOMPARE(peer_->writes().size(), std::size_t{1});  // the identification request
    QVERIFY(screen->waitAlert() == nullptr);
    ResultAlert* alert = shownResult(screen);
    QVERIFY(alert != nullptr);
    QCOMPARE(labelText(alert, "resultAlertTitle"), title);
    QCOMPARE(labelText(alert, "resultAlertText"), text);
    QCOMPARE(alert->findChild<QLabel*>("resultAlertIcon")->property("iconName").toString(), icon);
    QCOMPARE(alert->property("background").value<QColor>(), background);
    QCOMPARE(buttonTexts(alert), buttons);

    // CLOSE leaves the bridge screen; nothing else opens.
    QTest::mouseClick(alert->findChild<QPushButton*>("resultAlertClose"), Qt::LeftButton);
    // With two buttons, CLOSE counts as declining the offer and is logged as the answer false. The
    // other rows make no offer, so nothing is checked there.
    if (buttons.size() == 2) QVERIFY(logged("Carico Device 55? risposta: false"));
    QCOMPARE(navigator_->depth(), 1);
    QCOMPARE(navigator_->top(), home_.data());
    QTRY_VERIFY(screen.isNull());
    QVERIFY(home_);
  }

  void goToReplacesTheScreenBelowByTheDeviceManager() {
    peer_->actAsBridge();
    peer_->setAttachedDevice(55);
    QPointer<QWidget> below = new QLabel("below");
    // The stack is now home and below, and the bridge page will be the third. "Go to" removes the
    // top two and adds the device manager, which leaves a depth of 2.
    navigator_->push(below);
    QPointer<TestBrdgScreen> screen = identify();
    QVERIFY(screen);
    ResultAlert* alert = shownResult(screen);
    QVERIFY(alert != nullptr);
    QTest::mouseClick(alert->findChild<QPushButton*>("resultAlertGo"), Qt::LeftButton);
    QVERIFY(logged("Carico Device 55? risposta: true"));

    QCOMPARE(navigator_->depth(), 2);
    QCOMPARE(navigator_->pageAt(0), home_.data());
    QCOMPARE(RouteGenerator::routeNameOf(navigator_->top()), Routes::deviceManager);
    auto* manager = qobject_cast<DeviceManagerScreen*>(navigator_->top());
    QVERIFY(manager != nullptr);
    QCOMPARE(navigator_->currentWidget(), manager);
    // The bridge screen and the one below it are gone, not merely hidden.
    QTRY_VERIFY(screen.isNull() && below.isNull());

    DeviceManagerScreenV2* v2 = manager->screen();
    QCOMPARE(v2->appBar()->title(), QString("(BRDG) --> X"));
    // Loaded by identifier 55 (only that description exists under it).
    QTRY_VERIFY(v2->model() != nullptr);
    QCOMPARE(v2->model()->deviceId, std::int64_t{55});
    QCOMPARE(v2->model()->name, std::string("X"));
    // A bridge entry: no password button in the bottom bar.
    QVERIFY(v2->bottomButton("PSW") == nullptr);
    QVERIFY(v2->bottomButton("LOAD") != nullptr);
  }

  void goToWithoutAScreenBelowReplacesTheBridgeScreen() {
    peer_->actAsBridge();
    peer_->setAttachedDevice(55);
    // A fresh navigator without the home page. The old one, with its pages, is destroyed by this
    // assignment.
    navigator_ = std::make_unique<Navigator>();
    // Identify would push the page by route. Here it is placed by replacement, so it is the only
    // page, and the two presentations are written out below.
    QPointer<TestBrdgScreen> screen = qobject_cast<TestBrdgScreen*>(
        navigator_->replaceNamed(Routes::testBrdg, arguments("BRDG-02 WHOIS?")));
    QVERIFY(screen);
    QVERIFY(peer_->present());
    QTRY_VERIFY(peer_->sessionOpen());
    QVERIFY(peer_->present());
    QTest::mouseClick(shownResult(screen)->findChild<QPushButton*>("resultAlertGo"), Qt::LeftButton);
    // With nothing underneath to remove, the device manager takes the place of the bridge page
    // alone.
    QCOMPARE(navigator_->depth(), 1);
    QCOMPARE(RouteGenerator::routeNameOf(navigator_->top()), Routes::deviceManager);
    QTRY_VERIFY(screen.isNull());
  }

  // The number is how many tags are presented before leaving. For the bridge, 0 leaves during the
  // first session and 1 during the second.
  void leavingWhileWaitingCancelsTheSession_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("presentations");
    QTest::newRow("reader test") << Routes::testNfc << 0;
    QTest::newRow("bridge, first tag") << Routes::testBrdg << 0;
    QTest::newRow("bridge, second tag") << Routes::testBrdg << 1;
  }
  void leavingWhileWaitingCancelsTheSession() {
    QFETCH(QString, route);
    QFETCH(int, presentations);
    peer_->actAsBridge();
    peer_->setAttachedDevice(55);
    navigator_->pushNamed(route, arguments("service"));
    for (int i = 0; i < presentations; ++i) QVERIFY(peer_->present());
    // After a presentation the next session opens later, so this waits for it. Leaving earlier
    // would not test a cancelled session.
    QTRY_VERIFY(peer_->sessionOpen());
    QVERIFY(navigator_->pop());
    QTRY_VERIFY(!peer_->sessionOpen());
    // Leaving must end the session as an error with this message, not merely drop it. Only the
    // last stop counts, as the first bridge session may have recorded its own.
    QCOMPARE(peer_->stops().back(), (ScriptedNfcPeer::Stop{"OP CANCELED", true}));
    QVERIFY(!peer_->tagHeld());
  }

  void withoutReaderBothScreensSayNfcIsMissing_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("screenName");
    QTest::newRow("test-nfc") << Routes::testNfc << "testNfcScreen";
    QTest::newRow("test-brdg") << Routes::testBrdg << "testBrdgScreen";
  }
  void withoutReaderBothScreensSayNfcIsMissing() {
    QFETCH(QString, route);
    QFETCH(QString, screenName);
    // Replaces the peer for this test only. The next init installs a new one.
    NfcHelper::setService(std::make_shared<NoReaderNfcTagService>());
    // The USB flavour offers neither screen in its menu; the route opens them.
    auto* page = qobject_cast<NfcServicePage*>(navigator_->pushNamed(route, arguments("NFC", OrvUsbDefaults())));
    QVERIFY(page != nullptr);
    QCOMPARE(page->objectName(), screenName);
    QVERIFY(std::holds_alternative<NfcState_NotAvailable>(page->nfcState()));
    WaitAlert* wait = page->waitAlert();
    QVERIFY(wait != nullptr);
    QCOMPARE(labelText(wait, "waitTitle"), QString("NFC not present or disabled"));
    QCOMPARE(labelText(wait, "waitMessage"), QString("Try to enable NFC"));
    QVERIFY(wait->styleSheet().contains("#f44336"));
    QVERIFY(wait->findChild<QLabel*>("waitTitle")->styleSheet().contains("#ffffff"));
    // No session is running, so there is nothing to cancel and the notice has no button.
    QVERIFY(wait->cancelButton() == nullptr);
    QVERIFY(wait->findChild<QLabel*>("waitImage") == nullptr);
    QVERIFY(shownResult(page) == nullptr);
    // The page stays open with its notice and does not send the user back by itself.
    QCOMPARE(navigator_->depth(), 2);
  }

  void aReaderPluggedInStartsTheScreenThatSaidNfcIsMissing() {
    // Set before the page opens, so it starts in the state without a reader and opens no session.
    peer_->setAvailable(false);
    QPointer<TestNfcScreen> screen = open<TestNfcScreen>(Routes::testNfc, arguments("NFC Test"));
    QVERIFY(screen);
    QVERIFY(std::holds_alternative<NfcState_NotAvailable>(screen->nfcState()));
    QCOMPARE(labelText(screen->waitAlert(), "waitTitle"), QString("NFC not present or disabled"));
    QVERIFY(!peer_->sessionOpen());

    peer_->setAvailable(true);
    // The page that is already open starts the session itself once the reader appears, without
    // being opened again. The wait is needed because the change reaches it through later events.
    QTRY_VERIFY(peer_->sessionOpen());
    QVERIFY(std::holds_alternative<NfcState_TestNfc>(screen->nfcState()));
    QCOMPARE(labelText(screen->waitAlert(), "waitTitle"), QString("NFC Test"));
  }
};

// Supplies main with a QApplication, which the widgets need. The moc include completes the
// Q_OBJECT class declared above.
QTEST_MAIN(ServiceNfcScreensTest)
#include "service_nfc_screens_test.moc"
