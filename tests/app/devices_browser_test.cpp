/*
 * Checks a device browser screen built from an in-memory catalogue: its tabs and cards, the USB
 * register it fills, the page it opens and its hotplug subscription. The asset store, hotplug
 * service and log sink are process-wide hooks, so a screen has to be created after init() has
 * installed the fakes. The USB register is global as well and is emptied after each test. Several
 * checks search the collected log for text written while the screen works.
 */
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "fake_dm_ports.h"
#include "global_var.h"
#include "navigator.h"
#include "platform/app_services.h"
#include "screen/devices_browser/device_card.h"
#include "screen/devices_browser/devices_browser_screen.h"
#include "utils/debug_console.h"
#include "route_generator.h"
#include "utils/usb_utils.h"

namespace {

// Tests address tabs and cards by position, so reordering entries here breaks them. Two plain USB
// categories show which one ends up owning the register, and DSP USB LOST puts a USB model under a
// category of another kind.
constexpr const char* kCatalogue = R"({"categories": [
  {"name": "UHF NFC", "devices": [{"name": "DSP 5", "deviceId": 31, "type": "DSPNFC"},
                                  {"name": "DSP USB LOST", "deviceId": 215, "type": "DSPUSB"},
                                  {"name": "BRDG", "deviceId": 40, "type": "DSPBRDG"}]},
  {"name": "USB", "devices": [{"name": "DSP USB A", "deviceId": 210, "type": "DSPUSB"},
                              {"name": "DSP USB B", "deviceId": 211, "type": "DSPUSB"}]},
  {"name": "TEST NO NFC", "devices": [{"name": "F1", "deviceId": 900, "type": "Filter"}]},
  {"name": "SPARE USB", "devices": [{"name": "DSP USB C", "deviceId": 212, "type": "DSPUSB"}]}]})";

// The catalogue parameter is the asset path, not JSON text; it has to match a key set in the fake
// store for the screen to load.
RouteArguments browserArguments(const std::string& catalogue) {
  RouteArguments arguments;
  arguments.title = "Home";
  arguments.customValues = OrvUsbDefaults();
  arguments.customValues.assetDevicesList = catalogue;
  return arguments;
}

}  // namespace

class DevicesBrowserTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test runs this before every test function, and again for each data row.
  void init() {
    store_ = std::make_shared<FakeDmAssetStore>();
    store_->set("assets/configs/browser.json", kCatalogue);
    setAssetStore(store_);
    hotplug_ = std::make_shared<FakeDmHotplugService>();
    setHotplugService(hotplug_);
    // The lambda captures this, so cleanup() has to remove it. Lines are joined without a
    // separator, which is enough for substring searches.
    setLogSink([this](const std::string& line) { log_ += line; });
  }
  // Runs after a failed test too. The log is emptied last, so a search in the next test cannot
  // match text left by this one.
  void cleanup() {
    setLogSink({});
    setHotplugService(nullptr);
    setAssetStore(nullptr);
    orvDeviceUsbListClear();
    log_.clear();
  }

  void showsOneTabPerShownCategoryInCatalogueOrder() {
    DevicesBrowserScreen screen(browserArguments("assets/configs/browser.json"));
    QTabWidget* tabs = screen.tabs();
    QVERIFY(tabs != nullptr);
    // Four categories give three tabs: TEST NO NFC gets none, so SPARE USB, fourth in the
    // catalogue, sits at tab index 2.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QString("UHF NFC"));
    QCOMPARE(tabs->tabText(1), QString("USB"));
    QCOMPARE(tabs->tabText(2), QString("SPARE USB"));
    QCOMPARE(screen.appBar()->title(), QString("Home"));

    const auto nfc = screen.cards(0);
    QCOMPARE(nfc.size(), std::size_t(3));
    QCOMPARE(nfc[0]->leadingIconName(), QString("settings_input_antenna"));
    QCOMPARE(nfc[1]->leadingIconName(), QString("usb"));
    QCOMPARE(nfc[2]->leadingIconName(), QString("gas_meter"));
    QVERIFY(!nfc[0]->attached().has_value());  // no mark for other types
    QVERIFY(!nfc[2]->attached().has_value());
    // A USB model outside a USB category is never attached.
    QCOMPARE(nfc[1]->attached(), std::optional<bool>(false));
    QCOMPARE(nfc[1]->attachIconName(), QString("cancel"));
  }

  void theLastUsbCategoryBuiltOwnsTheRegister() {
    DevicesBrowserScreen screen(browserArguments("assets/configs/browser.json"));
    // The catalogue holds four USB models, but only 212 remains, because the last USB category
    // replaces what the earlier one registered.
    const std::vector<OrvDeviceUsb> expected{{"DSP USB C", kOrvUsbVendorId, 212, false}};
    QCOMPARE(orvDeviceUsbList().size(), std::size_t(1));
    QVERIFY(orvDeviceUsbList() == expected);
    QVERIFY(log_.find("[USB LIST] cleared") != std::string::npos);
    for (DeviceCard* card : screen.cards(1)) {
      QCOMPARE(card->attached(), std::optional<bool>(false));
      QCOMPARE(card->attachIconName(), QString("cancel"));
    }
  }

  void catalogueThatCannotBeReadKeepsLoading() {
    DevicesBrowserScreen screen(browserArguments("assets/configs/missing.json"));
    QVERIFY(screen.tabs() == nullptr);
    // The cast gives null for any body that is not a label, so the next check guards the
    // dereference.
    auto* text = qobject_cast<QLabel*>(screen.body());
    QVERIFY(text != nullptr);
    QCOMPARE(text->text(), QString("Loading..."));
  }

  // Qt Test pairs this with the test of the same name by its _data suffix.
  void openingACardReplacesTheBrowserWithTheDeviceManager_data() {
    QTest::addColumn<bool>("byKeyboard");
    QTest::newRow("tap") << false;
    QTest::newRow("Tab, then Enter") << true;
  }
  void openingACardReplacesTheBrowserWithTheDeviceManager() {
    QFETCH(bool, byKeyboard);
    Navigator navigator;
    navigator.resize(480, 800);
    auto* screen = new DevicesBrowserScreen(browserArguments("assets/configs/browser.json"));
    navigator.push(screen);
    navigator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&navigator));
    // The cards of tab 1 must be on the visible page before they can receive input.
    screen->tabs()->setCurrentIndex(1);
    const std::vector<DeviceCard*> cards = screen->cards(1);
    if (byKeyboard) {
      QVERIFY(cards[0]->focusPolicy() & Qt::TabFocus);
      QCOMPARE(cards[0]->accessibleName(), QString("DSP USB A"));
      // No Tab key is sent: the focus chain shows that Tab would lead from card 0 to card 1, and
      // Enter then goes straight to card 1.
      QVERIFY(cards[0]->nextInFocusChain() == cards[1]);
      QTest::keyClick(cards[1], Qt::Key_Return);
    } else {
      QTest::mouseClick(cards[1], Qt::LeftButton);
    }
    // A depth of 1 proves replacement; a plain push would leave 2. From here on only the navigator
    // and the log are read, as the browser is no longer on the stack.
    QCOMPARE(navigator.depth(), 1);
    QCOMPARE(RouteGenerator::routeNameOf(navigator.top()), QString("device_manager"));
    QVERIFY(log_.find("_genTabViewItem -> Touched a device -> go to device_manager with DSP USB B") !=
            std::string::npos);
  }

  // Needs to start without a USB enumeration, and cleanup() does not undo OrvUsbInitialize(), so
  // no earlier test may call it.
  void hotplugSubscriptionFollowsTheScreen() {
    // Without an enumeration (the USB library did not start) nothing is subscribed.
    QVERIFY(!usbDeviceList());
    {
      DevicesBrowserScreen screen(browserArguments("assets/configs/browser.json"));
      QCOMPARE(hotplug_->subscribers(), std::size_t(0));
    }
    QVERIFY(log_.find("ERRORE initState") != std::string::npos);

    OrvUsbInitialize();
    QVERIFY(usbDeviceList().has_value());
    {
      DevicesBrowserScreen screen(browserArguments("assets/configs/browser.json"));
      QCOMPARE(hotplug_->subscribers(), std::size_t(1));
      // A notification re-enumerates and rebuilds: the register is filled again.
      orvDeviceUsbListClear();
      // No events are processed before the next check, so the rebuild has to happen within fire().
      hotplug_->fire({7, HotplugKind::left});
      QCOMPARE(orvDeviceUsbList().size(), std::size_t(1));
    }
    // Leaving the block destroyed the screen, which must drop its subscription.
    QCOMPARE(hotplug_->subscribers(), std::size_t(0));
    QVERIFY(log_.find("Attached-Detached subscription disposed") != std::string::npos);
  }

 private:
  std::shared_ptr<FakeDmAssetStore> store_;
  std::shared_ptr<FakeDmHotplugService> hotplug_;
  std::string log_;
};

// The class is declared in a .cpp file, so the moc output has to be included here.
QTEST_MAIN(DevicesBrowserTest)
#include "devices_browser_test.moc"
