// The NFC service screens through the real PC/SC service: pcscd's virtual
// reader and the virtual amplifier tag (pcscd started by the "pcscd" fixture),
// the session thread handing the tag to the window's thread.

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <memory>
#include <string>

#include "../app/shown_widgets.h"
#include "fake_dm_ports.h"
#include "global_var.h"
#include "navigator.h"
#include "nfc_pcsc/pcsc_nfc_tag_service.h"
#include "utils/link_worker.h"
#include "platform/app_services.h"
#include "platform/asset_store.h"
#include "screen/device_manager/device_manager_screen.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "screen/test_nfc/test_nfc.h"
#include "utils/cfg_versions.h"
#include "screen/test_nfc/test_nfc_brdg.h"
#include "utils/nfc_helper.h"
#include "route_generator.h"
#include "virtual_amplifier_tag.h"
#include "virtual_reader.h"

namespace {

constexpr int kBridgeId = 120;
constexpr int kDirectId = 101;  // "DSP 5E NFC"

}  // namespace

// Qt runs init and cleanup around each test slot, so each test starts with a new tag, service and
// navigator. A test scripts and presents the tag, pushes a page by route name, then polls its
// widgets: the result arrives through the event loop, which a blocking wait would hold up.
class NfcScreensThroughPcscTest : public QObject {
  Q_OBJECT

 private:
  // Made by init but not yet on the reader. A test can script its peer first, and the two-reader
  // test leaves it off and uses its own tags.
  std::unique_ptr<VirtualAmplifierTag> tag_;
  std::unique_ptr<Navigator> navigator_;

  RouteArguments arguments(const QString& title) const {
    RouteArguments args;
    args.title = title;
    args.customValues = FlavorDefaults;
    return args;
  }

 private Q_SLOTS:
  // Runs once, before the first init, because arguments() hands these values to each route.
  void initTestCase() { FlavorDefaults = DummyDefaults(); }

  void init() {
    tag_ = std::make_unique<VirtualAmplifierTag>(kBridgeId, 576);
    NfcHelper::setService(std::make_shared<PcscNfcTagService>(uiScheduler(), nfcWorker()));
    setHotplugService(std::make_shared<FakeDmHotplugService>());
    // Device 55 is "X"; its description is the bridge model's under that name.
    auto assets = std::make_shared<FakeDmAssetStore>();
    assets->describeDeviceAs(55, "X", kBridgeId);
    setAssetStore(assets);
    navigator_ = std::make_unique<Navigator>();
    navigator_->resize(480, 800);
    navigator_->push(new QLabel("home"));
    navigator_->show();
    QVERIFY(QTest::qWaitForWindowExposed(navigator_.get()));
  }

  void cleanup() {
    // The pages go first, while the service, tag and assets they were opened with are still in
    // place. The short wait then runs the event loop so that pending events and deferred deletions
    // are handled before those are taken away.
    navigator_.reset();
    QTest::qWait(10);
    NfcHelper::setService(nullptr);
    tag_->remove();
    // The daemon notices a removal with a delay; without this wait the next test could still find
    // this tag.
    virtual_reader::waitUntilEmpty();
    tag_.reset();
    setHotplugService(nullptr);
    setAssetStore(nullptr);
  }

  void readerTestReadsTheTagOnTheReader() {
    QVERIFY(tag_->present());
    QWidget* page = navigator_->pushNamed(Routes::testNfc, arguments("NFC Test"));
    QPointer<TestNfcScreen> screen = qobject_cast<TestNfcScreen*>(page);
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(shownResult(screen) != nullptr, 5000);
    QCOMPARE(labelText(shownResult(screen), "resultAlertTitle"), QString("Test OK"));
  }

  void bridgeIdentificationFindsTheDeviceBehindTheBridge() {
    // Scripted before the tag is presented, so the first exchange already meets a bridge with
    // device 55 behind it.
    tag_->withPeer([](ScriptedNfcPeer& peer) {
      peer.actAsBridge();
      peer.setAttachedDevice(55);
    });
    QVERIFY(tag_->present());
    QWidget* page = navigator_->pushNamed(Routes::testBrdg, arguments("BRDG-02 WHOIS?"));
    QPointer<TestBrdgScreen> screen = qobject_cast<TestBrdgScreen*>(page);
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(shownResult(screen) != nullptr, 5000);
    QCOMPARE(labelText(shownResult(screen), "resultAlertTitle"), QString("Connected Device: "));
    // The peer reports only the number 55; the name "X" comes from the description registered in
    // init.
    QCOMPARE(labelText(shownResult(screen), "resultAlertText"), QString("X"));
  }

  // A unit of the model on each of two readers: READ reads the one on the
  // first reader, and the snack bar says so.
  void deviceManagerSaysWhichReaderItUsed() {
    const cfg_version layout = CFG_versions::getFromJsonAsset().getVersionFromName("versione3");
    VirtualAmplifierTag first{kDirectId, static_cast<int>(layout.end)};
    VirtualAmplifierTag second{kDirectId, static_cast<int>(layout.end)};
    QVERIFY(first.present());
    // One port above the first reader's is the reader that readerName(1) names.
    QVERIFY(second.present(virtual_reader::readerPort() + 1));
    RouteArguments args = arguments("DSP 5E NFC");
    args.device = std::make_shared<OrvDevice>("DSP 5E NFC", kDirectId, OrvDeviceType::DSPNFC);
    auto* page = qobject_cast<DeviceManagerScreen*>(navigator_->pushNamed(Routes::deviceManager, args));
    QVERIFY(page != nullptr && page->screen() != nullptr);
    page->screen()->read();
    QTRY_VERIFY_WITH_TIMEOUT(page->screen()->findChild<QLabel*>("snackBar") != nullptr, 10000);
    QCOMPARE(page->screen()->findChild<QLabel*>("snackBar")->text(),
             QString::fromStdString("Tags lie on 2 NFC readers (" + virtual_reader::readerName(0) + ", " +
                                    virtual_reader::readerName(1) + "): this used the one on " +
                                    virtual_reader::readerName(0) + ". Take the others away to be sure which."));
    // The snack bar can show while the exchange still runs, so the link must be idle before the
    // page is destroyed and the tags are removed.
    QTRY_VERIFY_WITH_TIMEOUT(!page->screen()->linkBusy(), 10000);
    // The tags are local to this test, so the page is closed here, before they go; the reset in
    // cleanup then finds nothing left to destroy.
    navigator_.reset();
    first.remove();
    second.remove();
    // The wait in cleanup names no reader, so the second one is waited for here.
    virtual_reader::waitUntilEmpty(virtual_reader::readerName(1));
  }
};

QTEST_MAIN(NfcScreensThroughPcscTest)
#include "nfc_screens_test.moc"
