// The device manager and the devices browser against the emulated amplifier:
// the real libusb path to an emulated usbfs node, so this runs under
// umockdev-wrapper. Hot-plug notifications are sent by the test, after the
// emulated cable has really been pulled or plugged.

// Core headers first: the model's members must not meet Qt's macros.
#include "models/orv_device_dsp.h"
#include "screen/device_manager/bloc_device_manager.h"
#include "screen/devices_browser/bloc_devices_browser.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/usb_utils.h"

namespace {
// The filter slots of a model (kept apart from Qt's "slots" keyword).
Slot& filterSlot(OrvDeviceDsp& model, std::size_t index) { return model.slots.at(index); }
}  // namespace

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "emulated_amplifier.h"
#include "fake_dm_ports.h"
#include "global_var.h"
#include "navigator.h"
#include "platform/app_services.h"
#include "platform/qt_file_dialogs.h"
#include "platform/qt_pdf_writer.h"
#include "screen/device_manager/device_manager_screen.h"
#include "screen/devices_browser/devices_browser_screen.h"
#include "utils/debug_console.h"
#include "utils/route_generator.h"
#include "widgets/utils_widgets/password_req_widget.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fault = EmulatedAmplifier::Fault;

constexpr int kProductId = 210;  // "DSP 5E USB", layout versione3

bool waitForEnumeration(bool present) {
  for (int i = 0; i < 300; ++i) {
    orvUsbEnumerate();
    if (orvUsbCheckIfAttachedFromPidVid(kProductId) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

EmulatedAmplifier::Memory toMemory(const Bytes& image) {
  EmulatedAmplifier::Memory memory{};
  std::copy_n(image.begin(), std::min(image.size(), memory.size()), memory.begin());
  return memory;
}

Bytes fromMemory(const EmulatedAmplifier::Memory& memory) { return Bytes(memory.begin(), memory.end()); }

}  // namespace

class DeviceManagerUsbTest : public QObject {
  Q_OBJECT

 private:
  EmulatedAmplifier* amplifier_ = nullptr;
  std::shared_ptr<FakeDmHotplugService> hotplug_;
  std::shared_ptr<FakeDmFileDialogs> dialogs_;
  std::shared_ptr<FakeDmPdfWriter> pdf_;
  CFG_versions layouts_;
  Channel_Plans plans_;
  cfg_version layout_;
  std::unique_ptr<Navigator> navigator_;
  fs::path dir_;

  OrvDeviceDsp description() const {
    return *OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(kProductId) + ".json");
  }
  Bytes encode(OrvDeviceDsp model) const {
    Bytes image = model.fromDeviceToBuffer(layout_, plans_.getPlan(model.extras.plans.value));
    image.at(static_cast<std::size_t>(layout_.relHW)) = 12;
    image.at(static_cast<std::size_t>(layout_.relFW)) = 25;
    return image;
  }
  // What the device holds at the start of each test: a few values off the defaults.
  OrvDeviceDsp deviceModel() const {
    OrvDeviceDsp model = description();
    model.outputs.at(0).att.value = model.outputs.at(0).att.min;
    filterSlot(model, 3).enable = true;
    filterSlot(model, 3).inIndex = 25;
    filterSlot(model, 3).outIndex = 27;
    return model;
  }
  Bytes withPasswords(Bytes image, int user, int global) const {
    image.at(static_cast<std::size_t>(layout_.pswUser[0])) = static_cast<std::uint8_t>(user & 0xFF);
    image.at(static_cast<std::size_t>(layout_.pswUser[1])) = static_cast<std::uint8_t>(user >> 8);
    image.at(static_cast<std::size_t>(layout_.pswGlobal[0])) = static_cast<std::uint8_t>(global & 0xFF);
    image.at(static_cast<std::size_t>(layout_.pswGlobal[1])) = static_cast<std::uint8_t>(global >> 8);
    return image;
  }

  DeviceManagerScreen* openManager(CustomDefaults values = OrvUsbDefaults()) {
    RouteArguments arguments;
    arguments.customValues = values;
    arguments.device = std::make_shared<OrvDevice>("DSP 5E USB", kProductId, OrvDeviceType::DSPUSB);
    auto* page = navigator_->pushNamed(Routes::deviceManager, arguments);
    auto* screen = qobject_cast<DeviceManagerScreen*>(page);
    return screen;
  }
  static DeviceManagerScreenV2* v2(DeviceManagerScreen* screen) { return screen->screen(); }

  // Presses a bottom-bar button and waits until its USB operation has ended.
  static void runOperation(DeviceManagerScreenV2* screen, const QString& label, const QString& digits = {}) {
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QAbstractButton* button = screen->bottomButton(label);
    QVERIFY2(button != nullptr, qPrintable(label));
    QTest::mouseClick(button, Qt::LeftButton);
    if (!digits.isEmpty()) enterPassword(screen, digits);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
  }
  // The dialog of that name now on screen (closed ones wait for deletion).
  template <class Dialog>
  static Dialog* shownDialog(QWidget* screen, const char* name) {
    for (Dialog* dialog : screen->findChildren<Dialog*>(name)) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }
  static void enterPassword(DeviceManagerScreenV2* screen, const QString& digits) {
    QTRY_VERIFY_WITH_TIMEOUT(shownDialog<PasswordReqWidget>(screen, "passwordDialog") != nullptr, 10000);
    QTest::keyClicks(shownDialog<PasswordReqWidget>(screen, "passwordDialog")->field(), digits);
  }
  static void answer(DeviceManagerScreenV2* screen, bool yes) {
    QTRY_VERIFY(shownDialog<QDialog>(screen, "yesNoDialog") != nullptr);
    auto* dialog = shownDialog<QDialog>(screen, "yesNoDialog");
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(yes ? "yesNoYes" : "yesNoNo"), Qt::LeftButton);
  }
  QString toastText() const {
    for (auto* frame : navigator_->window()->findChildren<QWidget*>("toast")) {
      if (auto* label = frame->findChild<QLabel*>("toastText")) return label->text();
    }
    return {};
  }

 private slots:
  void initTestCase() {
    FlavorDefaults = OrvUsbDefaults();
    amplifier_ = new EmulatedAmplifier(kProductId);
    OrvUsbInitialize();
    QVERIFY(waitForEnumeration(true));
    hotplug_ = std::make_shared<FakeDmHotplugService>();
    setHotplugService(hotplug_);
    dialogs_ = std::make_shared<FakeDmFileDialogs>();
    setFileDialogs(dialogs_);
    pdf_ = std::make_shared<FakeDmPdfWriter>();
    setPdfWriter(pdf_);
    layouts_ = CFG_versions::getFromJsonAsset();
    plans_ = Channel_Plans::getFromJsonAsset();
    layout_ = layouts_.getVersionFromName(description().cfgversion);
    dir_ = fs::temp_directory_path() / ("dm_usb_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void cleanupTestCase() {
    setHotplugService(nullptr);
    setFileDialogs(nullptr);
    setPdfWriter(nullptr);
    delete amplifier_;
    fs::remove_all(dir_);
  }
  void init() {
    amplifier_->clearFaults();
    if (!amplifier_->plugged()) amplifier_->plug();
    QVERIFY(waitForEnumeration(true));
    amplifier_->setMemory(toMemory(encode(deviceModel())));
    // The browser's USB tab registers the entry the link talks to.
    OrvDeviceCategory usb{"DSP USB", {std::make_shared<OrvDevice>("DSP 5E USB", kProductId, OrvDeviceType::DSPUSB)}};
    QCOMPARE(DevicesBrowserBloc::registerUsbCategory(usb), std::vector<bool>{true});
    navigator_ = std::make_unique<Navigator>();
    navigator_->resize(480, 800);
    navigator_->show();
    QVERIFY(QTest::qWaitForWindowExposed(navigator_.get()));
  }
  void cleanup() {
    navigator_.reset();
    QTest::qWait(20);  // pages go with deleteLater
  }

  void usbFlavourShowsSixButtonsAndNoFloatingButton() {
    DeviceManagerScreen* screen = openManager();
    QVERIFY(screen != nullptr);
    QStringList labels;
    for (QAbstractButton* button : v2(screen)->bottomButtons()) labels << button->text();
    QCOMPARE(labels, (QStringList{"LOAD", "SAVE", "PSW", "RESET", "READ", "WRITE"}));
    QVERIFY(v2(screen)->model() != nullptr);  // the description's defaults are loaded
    QVERIFY(!v2(screen)->floatingButtonShown());
    QVERIFY(v2(screen)->floatingButton() == nullptr);
    QCOMPARE(v2(screen)->linkIndicator()->property("iconName").toString(), QString("check_circle"));
  }

  void readShowsTheDevicesValues() {
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto defaults = screen->model();
    QVERIFY(defaults->outputs[0].att.value != deviceModel().outputs[0].att.value);
    runOperation(screen, "READ");
    QCOMPARE(toastText(), QString("OP FINISHED"));
    QVERIFY(screen->model() != defaults);
    QCOMPARE(screen->model()->outputs[0].att.value, deviceModel().outputs[0].att.value);
    QVERIFY(filterSlot(*screen->model(), 3).enable);
    QCOMPARE(filterSlot(*screen->model(), 3).inIndex, std::int64_t(25));
    QCOMPARE(filterSlot(*screen->model(), 3).outIndex, std::int64_t(27));
    QCOMPARE(screen->model()->info.fw, std::int64_t(25));
  }

  void writeStoresTheEncodedModel() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    Slot& edited = filterSlot(*screen->model(), 9);
    edited.enable = true;
    edited.inIndex = 40;
    edited.outIndex = 42;
    const Bytes expected = screen->model()->fromDeviceToBuffer(layout_, plans_.getPlan(screen->model()->extras.plans.value));
    runOperation(screen, "WRITE");
    QCOMPARE(toastText(), QString("OP FINISHED"));
    QCOMPARE(fromMemory(amplifier_->memory()), expected);
    // The screen shows what was written.
    QCOMPARE(filterSlot(*screen->model(), 9).inIndex, std::int64_t(40));
  }

  void lockedDeviceAcceptsTheGlobalPasswordAndRefusesOthers() {
    const Bytes locked = withPasswords(encode(deviceModel()), 123, 456);
    amplifier_->setMemory(toMemory(locked));
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto defaults = screen->model();

    runOperation(screen, "READ", "999");
    QCOMPARE(toastText(), QString("Wrong Password!"));
    QCOMPARE(screen->model(), defaults);  // nothing decoded

    runOperation(screen, "WRITE", "998");
    QCOMPARE(toastText(), QString("Wrong Password!"));
    QCOMPARE(fromMemory(amplifier_->memory()), locked);  // nothing written

    runOperation(screen, "READ", "456");
    QCOMPARE(toastText(), QString("OP FINISHED"));
    QCOMPARE(screen->model()->outputs[0].att.value, deviceModel().outputs[0].att.value);
    QCOMPARE(screen->model()->info.psw_usr, std::int64_t(123));
  }

  void passwordChangeTouchesExactlyTheTwoUserPasswordBytes() {
    const Bytes before = encode(deviceModel());
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto shown = screen->model();
    const auto shownJson = shown->toJson();
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QTest::mouseClick(screen->bottomButton("PSW"), Qt::LeftButton);
    answer(screen, true);
    enterPassword(screen, "300");  // user password 0: only the new one is asked
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(toastText(), QString("OP FINISHED"));
    Bytes expected = before;
    expected.at(static_cast<std::size_t>(layout_.pswUser[0])) = 300 & 0xFF;
    expected.at(static_cast<std::size_t>(layout_.pswUser[1])) = 300 >> 8;
    QCOMPARE(fromMemory(amplifier_->memory()), expected);
    QCOMPARE(screen->model(), shown);  // the editor is not reloaded
    QVERIFY(shown->toJson() == shownJson);

    // Answered NO, the question changes nothing.
    QTest::mouseClick(screen->bottomButton("PSW"), Qt::LeftButton);
    answer(screen, false);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(fromMemory(amplifier_->memory()), expected);
  }

  void deviceThatStopsAnsweringIsNeitherDecodedNorWritten() {
    const Bytes stored = encode(deviceModel());
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto defaults = screen->model();

    amplifier_->failAt(6, Fault::noAnswer);  // the third data packet of the read never comes
    runOperation(screen, "READ");
    QCOMPARE(toastText(), QString("UNKNOWN ERROR"));
    QCOMPARE(screen->model(), defaults);

    // The write's pre-read fails the same way: nothing reaches the device.
    runOperation(screen, "WRITE");
    QCOMPARE(toastText(), QString("Error"));
    QCOMPARE(fromMemory(amplifier_->memory()), stored);

    // Nor does a password change on a partial image.
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QTest::mouseClick(screen->bottomButton("PSW"), Qt::LeftButton);
    answer(screen, true);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(toastText(), QString("UNKNOWN ERROR"));
    QVERIFY(shownDialog<PasswordReqWidget>(screen, "passwordDialog") == nullptr);
    QCOMPARE(fromMemory(amplifier_->memory()), stored);
  }

  void failedWriteIsNotReportedAsDone() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    const auto shown = screen->model();
    filterSlot(*shown, 9).enable = true;
    // Transfers count afresh at each open: a read has 22, the write's final
    // acknowledgement is its 23rd.
    amplifier_->failAt(23, Fault::noAnswer);
    runOperation(screen, "WRITE");
    QCOMPARE(toastText(), QString("Error"));
    QCOMPARE(screen->model(), shown);  // not reloaded as if written
  }

  void secondOperationWhileOneRunsStartsNoExchange() {
    DeviceManagerScreenV2* screen = v2(openManager());
    amplifier_->resetRecord();
    amplifier_->failAt(4, Fault::noAnswer);  // keeps the first read busy for a second
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QTest::mouseClick(screen->bottomButton("READ"), Qt::LeftButton);
    QVERIFY(screen->linkBusy());
    QVERIFY(screen->findChild<QWidget*>("busyIndicator")->isVisible());
    QTest::mouseClick(screen->bottomButton("READ"), Qt::LeftButton);
    QTest::mouseClick(screen->bottomButton("WRITE"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
    QVERIFY(amplifier_->waitUntilClosed());
    QCOMPARE(amplifier_->counts().opens, 1);
    QVERIFY(!screen->findChild<QWidget*>("busyIndicator")->isVisible());
  }

  void unpluggedDeviceShowsTheCrossAndReadSaysNotConnected() {
    DeviceManagerScreenV2* screen = v2(openManager());
    QCOMPARE(screen->linkIndicator()->property("iconName").toString(), QString("check_circle"));
    amplifier_->unplug();
    QVERIFY(waitForEnumeration(false));
    hotplug_->fire({1, HotplugKind::left});
    QCOMPARE(screen->linkIndicator()->property("iconName").toString(), QString("cancel"));
    amplifier_->resetRecord();
    QTest::mouseClick(screen->bottomButton("READ"), Qt::LeftButton);
    QCOMPARE(toastText(), QString("NOT CONNECTED"));
    QVERIFY(!screen->linkBusy());
    QCOMPARE(amplifier_->counts().opens, 0);

    amplifier_->plug();
    QVERIFY(waitForEnumeration(true));
    hotplug_->fire({1, HotplugKind::arrived});
    QCOMPARE(screen->linkIndicator()->property("iconName").toString(), QString("check_circle"));
  }

  void saveThenLoadRestoresTheConfiguration() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    filterSlot(*screen->model(), 12).enable = true;
    filterSlot(*screen->model(), 12).inIndex = 33;
    filterSlot(*screen->model(), 12).outIndex = 35;
    const fs::path file = dir_ / "dsp.txt";
    dialogs_->answerSave(file.string());
    QTest::mouseClick(screen->bottomButton("SAVE"), Qt::LeftButton);
    QCOMPARE(toastText(), QString("Config Saved"));
    QVERIFY(fs::exists(file));
    const auto savedJson = screen->model()->toJson();

    // Something else is shown, then the file comes back.
    screen->model()->outputs[0].att.value = screen->model()->outputs[0].att.max;
    filterSlot(*screen->model(), 12).enable = false;
    dialogs_->answerOpen(file.string());
    QTest::mouseClick(screen->bottomButton("LOAD"), Qt::LeftButton);
    QTRY_VERIFY(screen->model()->toJson() == savedJson);

    // A save that cannot be written says so.
    dialogs_->answerSave((dir_ / "no-such-folder" / "x.txt").string());
    QTest::mouseClick(screen->bottomButton("SAVE"), Qt::LeftButton);
    QCOMPARE(toastText(), QString("FILE NOT SAVED!"));
  }

  void resetAnsweredNoChangesNothingAndYesShowsTheDefaults() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    const auto read = screen->model();
    const auto readJson = read->toJson();
    QTest::mouseClick(screen->bottomButton("RESET"), Qt::LeftButton);
    answer(screen, false);
    QTest::qWait(20);
    QCOMPARE(screen->model(), read);
    QVERIFY(read->toJson() == readJson);

    amplifier_->resetRecord();
    QTest::mouseClick(screen->bottomButton("RESET"), Qt::LeftButton);
    answer(screen, true);
    QTRY_VERIFY(screen->model() != read);
    // The description's values (the settings list may add its overlap marks).
    const OrvDeviceDsp defaults = description();
    QCOMPARE(screen->model()->outputs[0].att.value, defaults.outputs[0].att.value);
    QCOMPARE(filterSlot(*screen->model(), 3).enable, filterSlot(const_cast<OrvDeviceDsp&>(defaults), 3).enable);
    QCOMPARE(filterSlot(*screen->model(), 3).inIndex, filterSlot(const_cast<OrvDeviceDsp&>(defaults), 3).inIndex);
    QCOMPARE(screen->model()->info.fw, defaults.info.fw);
    QCOMPARE(amplifier_->counts().opens, 0);  // nothing goes to the device
  }

  void browserMarkTurnsRedWhenTheAmplifierIsUnplugged() {
    auto store = std::make_shared<FakeDmAssetStore>();
    store->set("assets/configs/usb_only.json",
               R"({"categories": [{"name": "DSP USB", "devices": [{"name": "DSP 5E USB", "deviceId": 210, "type": "DSPUSB"}]}]})");
    setAssetStore(store);
    RouteArguments arguments;
    arguments.title = "Home";
    arguments.customValues = OrvUsbDefaults();
    arguments.customValues.assetDevicesList = "assets/configs/usb_only.json";
    DevicesBrowserScreen browser(arguments);
    QCOMPARE(browser.cards(0).at(0)->attachMark()->property("iconName").toString(), QString("check_circle"));
    amplifier_->unplug();
    QVERIFY(waitForEnumeration(false));
    hotplug_->fire({2, HotplugKind::left});
    QCOMPARE(browser.cards(0).at(0)->attachMark()->property("iconName").toString(), QString("cancel"));
    setAssetStore(nullptr);
  }
};

QTEST_MAIN(DeviceManagerUsbTest)
#include "device_manager_usb_test.moc"
