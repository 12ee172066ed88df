// The device manager and the devices browser against the emulated amplifier:
// the real libusb path to an emulated usbfs node, so this runs under
// umockdev-wrapper. Hot-plug notifications are sent by the test, after the
// emulated cable has really been pulled or plugged.

#include "models/orv_device_dsp.h"
#include "models/unit_identity.h"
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
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QSignalSpy>
#include <QKeySequence>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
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
#include "screen/devices_browser/device_card.h"
#include "screen/devices_browser/devices_browser_screen.h"
#include "utils/debug_console.h"
#include "route_generator.h"
#include "../app/password_entry.h"
#include "../app/process_output.h"
#include "widgets/utils_widgets/report_details_dialog.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "widgets/dsp_widgets/dsp_ui.h"
#include "widgets/utils_widgets/password_req_widget.h"
#include "widgets/dsp_widgets/band_map_widget.h"
#include "screen/device_manager/unit_history_dialog.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Fault = EmulatedAmplifier::Fault;

// The same number names the description asset, is the product id the emulated unit answers to, and
// appears again in the device list of the browser test. All of them have to agree.
constexpr int kProductId = 210;  // "DSP 5E USB", layout versione3

// Polls up to 300 times with 10 ms between tries, so it gives up after a little over three
// seconds. The bus is enumerated anew before each look. The sleep blocks the thread, so no Qt
// events are handled meanwhile.
bool waitForEnumeration(bool present) {
  for (int i = 0; i < 300; ++i) {
    orvUsbEnumerate();
    if (orvUsbCheckIfAttachedFromPidVid(kProductId) == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The memory starts as zeros: an image that is too short leaves zeros at its end, and one that is
// too long is cut.
EmulatedAmplifier::Memory toMemory(const Bytes& image) {
  EmulatedAmplifier::Memory memory{};
  std::copy_n(image.begin(), std::min(image.size(), memory.size()), memory.begin());
  return memory;
}

// Gives the whole memory back. Comparing it with an encoded image works only when both have the
// same length, since vectors of different size are unequal.
Bytes fromMemory(const EmulatedAmplifier::Memory& memory) { return Bytes(memory.begin(), memory.end()); }

}  // namespace

// Runs the real screens against one emulated unit that all tests share. Before each test, init()
// plugs it in, clears its faults, rewrites its memory and opens a fresh window. A test then
// presses the same buttons as a user, waits for the end of the USB operation, and compares three
// things: the toast or alert, the model on screen, and the bytes in the unit. Since exchanges
// finish later than the click, a signal spy has to exist before the click that starts one.
class DeviceManagerUsbTest : public QObject {
  Q_OBJECT

 private:
  // Created in initTestCase() and deleted in cleanupTestCase(). Its memory and faults would
  // outlast a test if init() did not reset them.
  EmulatedAmplifier* amplifier_ = nullptr;
  std::shared_ptr<FakeDmHotplugService> hotplug_;
  std::shared_ptr<FakeDmFileDialogs> dialogs_;
  std::shared_ptr<FakeDmPdfWriter> pdf_;
  CFG_versions layouts_;
  Channel_Plans plans_;
  // Tells where each setting lies in the memory image. The tests take byte positions from here and
  // write none as plain numbers.
  cfg_version layout_;
  std::unique_ptr<Navigator> navigator_;
  fs::path dir_;

  OrvDeviceDsp description() const {
    return *OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(kProductId) + ".json");
  }
  // Builds the bytes a unit with these settings would hold. The two release bytes are set by hand
  // to 12 and 25, so tests can recognise the unit's own identity in the info panel and after a
  // WRITE. A position outside the image makes at() throw.
  Bytes encode(OrvDeviceDsp model) const {
    Bytes image = model.fromDeviceToBuffer(layout_, plans_.getPlan(model.extras.plans.value));
    image.at(static_cast<std::size_t>(layout_.relHW)) = 12;
    image.at(static_cast<std::size_t>(layout_.relFW)) = 25;
    return image;
  }
  // What the device holds at the start of each test: a few values off the defaults.
  OrvDeviceDsp deviceModel() const {
    // Slot index 3 is filter 4. Its channels 25 and 27 are E37 and E39, because UHF index 9 is
    // E21.
    OrvDeviceDsp model = description();
    model.outputs.at(0).att.value = model.outputs.at(0).att.min;
    filterSlot(model, 3).enable = true;
    filterSlot(model, 3).inIndex = 25;
    filterSlot(model, 3).outIndex = 27;
    return model;
  }
  // Passwords take two bytes with the low one first: 456 is stored as 200 and 1, since 1 * 256 +
  // 200 = 456.
  Bytes withPasswords(Bytes image, int user, int global) const {
    image.at(static_cast<std::size_t>(layout_.pswUser[0])) = static_cast<std::uint8_t>(user & 0xFF);
    image.at(static_cast<std::size_t>(layout_.pswUser[1])) = static_cast<std::uint8_t>(user >> 8);
    image.at(static_cast<std::size_t>(layout_.pswGlobal[0])) = static_cast<std::uint8_t>(global & 0xFF);
    image.at(static_cast<std::size_t>(layout_.pswGlobal[1])) = static_cast<std::uint8_t>(global >> 8);
    return image;
  }

  // Returns null when the route leads to another kind of page. The v2() helper uses the pointer
  // unchecked, so a wrong route ends the test there.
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
  // WRITE's question of what will change is answered YES.
  static void runOperation(DeviceManagerScreenV2* screen, const QString& label, const QString& digits = {}) {
    // The spy is made before the click, so a very short operation cannot finish unnoticed. This
    // helper suits only clicks that do start an operation; for others the wait would run out and
    // fail.
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QAbstractButton* button = screen->bottomButton(label);
    QVERIFY2(button != nullptr, qPrintable(label));
    QTest::mouseClick(button, Qt::LeftButton);
    // Digits are passed only when the unit is locked. With an open unit no prompt comes, and
    // waiting for one would fail after ten seconds.
    if (!digits.isEmpty()) enterPassword(screen, digits);
    waitUntilFinished(screen, finished);
  }
  static void waitUntilFinished(DeviceManagerScreenV2* screen, QSignalSpy& finished) {
    QElapsedTimer waited;
    waited.start();
    // Keeps the event loop turning for up to ten seconds and answers WRITE's question whenever it
    // turns up. The final count must be exactly one, so a reused spy has to be cleared before the
    // next operation.
    while (finished.count() == 0 && waited.elapsed() < 10000) {
      confirmedWrite(screen);
      QTest::qWait(10);
    }
    QCOMPARE(finished.count(), 1);
  }
  // Answers YES when WRITE asks about its changes; false while it does not ask.
  static bool confirmedWrite(DeviceManagerScreenV2* screen) {
    auto* question = shownDialog<QDialog>(screen, "yesNoDialog");
    // Other questions use a dialog of the same name, so the text decides. The question about
    // overlapping filters, for one, is left alone and must be answered by the test.
    if (question == nullptr || !question->findChild<QLabel*>("yesNoText")->text().startsWith("Write to ")) return false;
    question->findChild<QAbstractButton*>("yesNoYes")->click();
    return true;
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
    // For a locked unit the prompt appears during the operation and not at the click, hence the
    // long wait. Nothing is pressed after the digits: the prompt has to take them by itself.
    QTRY_VERIFY_WITH_TIMEOUT(shownDialog<PasswordReqWidget>(screen, "passwordDialog") != nullptr, 10000);
    QTest::keyClicks(shownDialog<PasswordReqWidget>(screen, "passwordDialog")->field(), digits);
  }
  static void answer(DeviceManagerScreenV2* screen, bool yes) {
    QTRY_VERIFY(shownDialog<QDialog>(screen, "yesNoDialog") != nullptr);
    auto* dialog = shownDialog<QDialog>(screen, "yesNoDialog");
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(yes ? "yesNoYes" : "yesNoNo"), Qt::LeftButton);
  }
  // The text of the alert now on screen, which is then closed; empty when none is.
  static QString takeAlert(DeviceManagerScreenV2* screen) {
    auto* alert = shownDialog<QDialog>(screen, "alertDialog");
    if (alert == nullptr) return {};
    const QString text = alert->findChild<QLabel*>("alertText")->text();
    // Closing the alert keeps it from being taken for the result of the next operation.
    QTest::mouseClick(alert->findChild<QAbstractButton*>("alertClose"), Qt::LeftButton);
    return text;
  }
  // Gives an empty text when no toast is there. Unlike takeAlert() it leaves what it finds in
  // place, so the same toast can be read twice.
  QString toastText() const {
    for (auto* frame : navigator_->window()->findChildren<QWidget*>("toast")) {
      if (auto* label = frame->findChild<QLabel*>("toastText")) return label->text();
    }
    return {};
  }

 private Q_SLOTS:
  // The order counts. The emulated unit exists before the USB link is set up, the services are in
  // place before any screen asks for them, and the layouts are loaded before the one named by the
  // description is picked. The process id in the folder name keeps runs side by side apart.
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
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);  // the units' history stays in this test's folder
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
    // A test may end with the cable pulled, as the browser test does, so the unit is plugged in
    // again and found on the bus before anything else relies on it.
    if (!amplifier_->plugged()) amplifier_->plug();
    QVERIFY(waitForEnumeration(true));
    amplifier_->setMemory(toMemory(encode(deviceModel())));
    // The browser's USB tab registers the entry the link talks to.
    OrvDeviceCategory usb{"DSP USB", {std::make_shared<OrvDevice>("DSP 5E USB", kProductId, OrvDeviceType::DSPUSB)}};
    // True means the one device of the category was found attached, which holds only after the
    // wait above.
    QCOMPARE(DevicesBrowserBloc::registerUsbCategory(usb), std::vector<bool>{true});
    navigator_ = std::make_unique<Navigator>();
    navigator_->resize(480, 800);
    navigator_->show();
    // The tests click on widgets and ask whether they are visible, and both need a window that is
    // really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(navigator_.get()));
  }
  void cleanup() {
    // Destroys the window with its pages, so no screen of this test hears the notifications fired
    // by the next one.
    navigator_.reset();
    QTest::qWait(20);  // pages go with deleteLater
  }

  void usbFlavourShowsSevenButtonsAndNoFloatingButton() {
    DeviceManagerScreen* screen = openManager();
    QVERIFY(screen != nullptr);
    QStringList labels;
    for (QAbstractButton* button : v2(screen)->bottomButtons()) labels << button->text();
    // The whole list is compared, so an added, missing or moved button fails. The labels stand in
    // the order of the bar.
    QCOMPARE(labels, (QStringList{"LOAD", "SAVE", "REPORT", "PSW", "FILL", "RESET", "READ", "WRITE"}));
    QCOMPARE(v2(screen)->bottomButton("READ")->toolTip(), QString("READ (Ctrl+R)"));
    QCOMPARE(v2(screen)->bottomButton("WRITE")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    QVERIFY(v2(screen)->model() != nullptr);  // the description's defaults are loaded
    QVERIFY(!v2(screen)->floatingButtonShown());
    QVERIFY(v2(screen)->floatingButton() == nullptr);
    QCOMPARE(v2(screen)->linkIndicator()->property("iconName").toString(), QString("check_circle"));
  }

  void readShowsTheDevicesValues() {
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto defaults = screen->model();
    // If the unit held the defaults, the comparison after the READ would pass even when nothing
    // had been read.
    QVERIFY(defaults->outputs[0].att.value != deviceModel().outputs[0].att.value);
    runOperation(screen, "READ");
    QCOMPARE(toastText(), QString("OP FINISHED"));
    // A READ puts a new model object in place of the old one. References into the former model
    // must therefore not be used afterwards; the slots are fetched again from the screen.
    QVERIFY(screen->model() != defaults);
    QCOMPARE(screen->model()->outputs[0].att.value, deviceModel().outputs[0].att.value);
    QVERIFY(filterSlot(*screen->model(), 3).enable);
    QCOMPARE(filterSlot(*screen->model(), 3).inIndex, std::int64_t(25));
    QCOMPARE(filterSlot(*screen->model(), 3).outIndex, std::int64_t(27));
    QCOMPARE(screen->model()->info.fw, std::int64_t(25));
  }

  // A unit holding a byte no setting means is still shown, with a warning
  // naming the byte; a WRITE then puts the model's own value there.
  void unknownBytesAreShownAsTheModelsAndNamed() {
    Bytes odd = encode(deviceModel());
    // The setting is a type byte that the layout places; 9 is not among the values known to the
    // model.
    odd.at(static_cast<std::size_t>(layout_.inputs.type)) = 9;
    amplifier_->setMemory(toMemory(odd));
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    const QString alert = takeAlert(screen);
    QVERIFY2(alert.startsWith("The unit holds values this model does not know."), qPrintable(alert));
    QVERIFY2(alert.contains("VHF TYPE (byte " + QString::number(layout_.inputs.type) + "): 9 means nothing"),
             qPrintable(alert));
    QCOMPARE(screen->model()->outputs[0].att.value, deviceModel().outputs[0].att.value);
    runOperation(screen, "WRITE");
    QCOMPARE(toastText(), QString("Written and verified"));
    QCOMPARE(amplifier_->memory().at(static_cast<std::size_t>(layout_.inputs.type)), std::uint8_t(1));  // VHF
  }

  // The report says whether its settings are the unit's: read, or edited and
  // written first (WRITE on the question), the PDF naming which.
  void reportSaysWhetherTheSettingsAreOnTheUnit() {
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto reportTo = [&](const fs::path& folder) {
      dialogs_->answerDirectory(folder.string());
      QTRY_VERIFY(shownDialog<ReportDetailsDialog>(screen, "reportDetailsDialog") != nullptr);
      QTest::mouseClick(shownDialog<ReportDetailsDialog>(screen, "reportDetailsDialog")->findChild<QAbstractButton*>("reportOk"),
                        Qt::LeftButton);
      QTRY_VERIFY(fs::exists(folder) && !fs::is_empty(folder));
    };
    // Reads the first entry it finds, so each report needs a folder of its own.
    const auto reportIn = [](const fs::path& folder) { return pdfText(fs::directory_iterator(folder)->path()); };
    fs::create_directories(dir_ / "read");
    runOperation(screen, "READ");
    QTest::mouseClick(screen->bottomButton("REPORT"), Qt::LeftButton);  // no question: it is the unit's
    reportTo(dir_ / "read");
    QVERIFY(reportIn(dir_ / "read").contains("Read from the unit on"));
    QVERIFY(!reportIn(dir_ / "read").contains("Changed on this visit"));  // read, not yet written

    // One step on an output level makes the shown settings differ from those in the unit. REPORT
    // then has to ask before it goes on.
    screen->model()->outputs.at(0).att.value += 1;
    // This spy is needed before REPORT is pressed, as the write is started from inside its
    // question.
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QTest::mouseClick(screen->bottomButton("REPORT"), Qt::LeftButton);
    QTRY_VERIFY(shownDialog<QDialog>(screen, "choiceDialog") != nullptr);
    QTest::mouseClick(shownDialog<QDialog>(screen, "choiceDialog")->findChild<QAbstractButton*>("choice0"),
                      Qt::LeftButton);  // WRITE
    waitUntilFinished(screen, finished);
    QCOMPARE(toastText(), QString("Written and verified"));
    fs::create_directories(dir_ / "written");
    reportTo(dir_ / "written");
    const QString written = reportIn(dir_ / "written");
    QVERIFY2(written.contains("Written and verified on"), qPrintable(written));
    QVERIFY(!written.contains("Planned settings"));
    // What this visit changed, as found → as left.
    QVERIFY2(written.contains("Changed on this visit"), qPrintable(written));
    QVERIFY2(written.contains("Output LEVEL"), qPrintable(written));
  }

  void writeStoresTheEncodedModel() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    Slot& edited = filterSlot(*screen->model(), 9);
    edited.enable = true;
    edited.inNum = 1;  // UHF
    edited.inIndex = 40;
    edited.outIndex = 42;
    // The expected image is worked out from the model before the WRITE. Bytes that belong to the
    // unit itself are then taken over from its memory, since the model would put its own values
    // there.
    Bytes expected = screen->model()->fromDeviceToBuffer(layout_, plans_.getPlan(screen->model()->extras.plans.value));
    keepUnitIdentity(layout_, fromMemory(amplifier_->memory()), expected);  // e.g. its unused bar code places
    // WRITE reads the unit and says what will change; NO sends nothing.
    const Bytes before = fromMemory(amplifier_->memory());
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QTest::mouseClick(screen->bottomButton("WRITE"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(shownDialog<QDialog>(screen, "yesNoDialog") != nullptr, 10000);
    const QString question = shownDialog<QDialog>(screen, "yesNoDialog")->findChild<QLabel*>("yesNoText")->text();
    // Slot index 9 is filter 10, and indexes 40 and 42 are E52 and E54, twelve above the index.
    // The filter was off in the unit, so both lines start from OFF.
    QVERIFY2(question.startsWith(QString::fromUtf8("Write to DSP 5E USB?\n2 changes: Filter 10 input OFF \u2192 UHF E52; "
                                                   "Filter 10 output OFF \u2192 E54")),
             qPrintable(question));
    answer(screen, false);
    // A WRITE answered with NO still ends as an operation, so the end signal comes once although
    // nothing was sent.
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(toastText(), QString("Nothing was written"));
    QCOMPARE(fromMemory(amplifier_->memory()), before);
    runOperation(screen, "WRITE");
    QCOMPARE(toastText(), QString("Written and verified"));
    // Compares the entire memory, so a byte changed outside the edited filter would show as well.
    QCOMPARE(fromMemory(amplifier_->memory()), expected);
    // The screen shows what was written.
    QCOMPARE(filterSlot(*screen->model(), 9).inIndex, std::int64_t(40));
  }

  // Two WRITEs keep what they found and left; HISTORY lists them newest
  // first with what each would change; RESTORE of the first "as found" then
  // WRITE puts the unit back as it was.
  void historyRestoresWhatAWriteReplaced() {
    // The history is kept by serial number, and every test uses the same unit. Entries left by
    // earlier writes would spoil the count of four below.
    fs::remove_all(dir_ / "data");
    DeviceManagerScreenV2* screen = v2(openManager());
    screen->history();
    QTRY_COMPARE(toastText(), QString("READ the unit first: its history is kept by its serial number."));
    runOperation(screen, "READ");
    const EmulatedAmplifier::Memory original = amplifier_->memory();
    // The two writes put filter 10 on E54 and then on E56. Each keeps one entry as found and one
    // as left, which makes four.
    for (const std::int64_t channel : {42, 44}) {
      Slot& edited = filterSlot(*screen->model(), 9);
      edited.enable = true;
      edited.inNum = 1;
      edited.inIndex = edited.outIndex = channel;
      runOperation(screen, "WRITE");
      QCOMPARE(toastText(), QString("Written and verified"));
    }
    QTest::mouseClick(screen->historyButton(), Qt::LeftButton);
    UnitHistoryDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog<UnitHistoryDialog>(screen, "historyDialog")) != nullptr);
    QCOMPARE(dialog->list()->count(), 4);
    // Row 0 is the newest entry, the state left by the second write. Row 3 is the oldest, the
    // state found before the first write, and that is the one restored.
    QVERIFY(dialog->list()->item(0)->text().contains("as left  the same as the unit now"));
    QVERIFY2(dialog->list()->item(3)->text().contains("as found  2 changes: Filter 10 input UHF E"), qPrintable(dialog->list()->item(3)->text()));
    dialog->list()->setCurrentRow(3);
    QVERIFY(dialog->changes()->text().startsWith("Restoring it changes:\nFilter 10 input"));
    // Filter 10 was off in the oldest state, so the preview draws one filter fewer than the screen
    // does now.
    QCOMPARE(dialog->preview()->bandMap()->map().filters.size() + 1, screen->settingsList()->bandMap()->map().filters.size());
    // The preview fills in over a few turns of the event loop; it is for
    // looking: a tap on a filter's panel or on the band map opens no editor.
    QTRY_COMPARE(dialog->preview()->elementWidgets().size(), screen->settingsList()->elementWidgets().size());
    const int pages = navigator_->depth();
    QTest::mouseClick(dialog->preview()->elementWidgets().back(), Qt::LeftButton);
    // The signal is sent directly, as a click on the map would send it. The unchanged number of
    // pages shows that nothing is listening to open an editor.
    Q_EMIT dialog->preview()->bandMap()->filterClicked(dialog->preview()->bandMap()->map().filters.front().number);
    QTest::qWait(50);
    QCOMPARE(navigator_->depth(), pages);
    QTest::mouseClick(dialog->restoreButton(), Qt::LeftButton);
    QTRY_VERIFY(shownDialog<UnitHistoryDialog>(screen, "historyDialog") == nullptr);
    QVERIFY(toastText().endsWith("(as found) is shown: WRITE puts it on the unit."));
    // RESTORE changes only what is shown. Until the WRITE below, the unit still has filter 10
    // switched on, which is why the screen counts as holding unsaved work.
    QVERIFY(!filterSlot(*screen->model(), 9).enable);
    QVERIFY(screen->holdsUnsavedWork());
    runOperation(screen, "WRITE");
    QCOMPARE(toastText(), QString("Written and verified"));
    QCOMPARE(amplifier_->memory(), original);

    // Where no history can be kept the write is done all the same, and says what was not kept.
    fs::remove_all(dir_ / "data");
    // A plain file in the place of the folder makes creating anything beneath it fail. The stream
    // is a temporary, so the file is written and closed at the end of this statement.
    std::ofstream(dir_ / "data") << "a file where the data folder should be";
    filterSlot(*screen->model(), 9).enable = true;
    runOperation(screen, "WRITE");
    const QString unkept = toastText();
    QVERIFY2(unkept.startsWith("Written and verified\nThe unit's history could not be kept: " +
                               QString::fromStdString((dir_ / "data").string())),
             qPrintable(unkept));
    QTest::mouseClick(screen->historyButton(), Qt::LeftButton);
    QTRY_VERIFY(toastText().startsWith("The unit's history cannot be read: "));
    QVERIFY(shownDialog<UnitHistoryDialog>(screen, "historyDialog") == nullptr);
    // Takes the obstacle away again, so later tests can keep a history in this place.
    fs::remove(dir_ / "data");
  }

  void lockedDeviceAcceptsTheGlobalPasswordAndRefusesOthers() {
    // The user password is 123 and the global one 456. The wrong entries, 999 and 998, match
    // neither.
    const Bytes locked = withPasswords(encode(deviceModel()), 123, 456);
    amplifier_->setMemory(toMemory(locked));
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto defaults = screen->model();

    runOperation(screen, "READ", "999");
    QCOMPARE(takeAlert(screen), QString("Wrong password: the unit was not read. Its global password also opens it."));
    QCOMPARE(screen->model(), defaults);  // nothing decoded

    runOperation(screen, "WRITE", "998");
    QCOMPARE(takeAlert(screen), QString("Wrong password: the unit was not changed. Its global password also opens it."));
    QCOMPARE(fromMemory(amplifier_->memory()), locked);  // nothing written

    // The prompt closed, by its CANCEL or by Escape: what did not happen, and no alarm.
    struct Closed {
      const char* operation;
      bool escape;
      const char* says;
    };
    // Runs both operations with both ways of closing the prompt. Each of the four passes makes its
    // own spy, so the count starts from zero.
    for (const Closed& closed : {Closed{"READ", false, "Nothing was read"}, Closed{"READ", true, "Nothing was read"},
                                 Closed{"WRITE", false, "Nothing was written"},
                                 Closed{"WRITE", true, "Nothing was written"}}) {
      QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
      QTest::mouseClick(screen->bottomButton(closed.operation), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(shownDialog<PasswordReqWidget>(screen, "passwordDialog") != nullptr, 10000);
      auto* prompt = shownDialog<PasswordReqWidget>(screen, "passwordDialog");
      if (closed.escape) {
        QTest::keyClick(prompt->field(), Qt::Key_Escape);
      } else {
        QTest::mouseClick(prompt->findChild<QAbstractButton*>("passwordCancel"), Qt::LeftButton);
      }
      waitUntilFinished(screen, finished);
      QCOMPARE(toastText(), QString(closed.says));
      // An empty text means no alert is open: giving up at the prompt is reported by the toast
      // alone.
      QCOMPARE(takeAlert(screen), QString());
      QCOMPARE(screen->model(), defaults);
      QCOMPARE(fromMemory(amplifier_->memory()), locked);
    }

    runOperation(screen, "READ", "456");
    QCOMPARE(toastText(), QString("OP FINISHED"));
    QCOMPARE(screen->model()->outputs[0].att.value, deviceModel().outputs[0].att.value);
    // The unit was opened with the global password, but the model still takes up the user password
    // found in the image.
    QCOMPARE(screen->model()->info.psw_usr, std::int64_t(123));
  }

  void passwordChangeTouchesExactlyTheTwoUserPasswordBytes() {
    const Bytes before = encode(deviceModel());
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto shown = screen->model();
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    // Plays the whole exchange up to the last digit: the button, YES to the question, then the new
    // password twice. Waiting for the end is left to the caller, because both good and bad entries
    // end an operation.
    const auto changePassword = [&](const char* first, const char* second) {
      QTest::mouseClick(screen->bottomButton("PSW"), Qt::LeftButton);
      answer(screen, true);
      typeNewPassword(screen, first, second);  // user password 0: only the new one is asked, twice
    };

    // Typed differently, or the repeat closed with Escape: nothing changes, and the toast says why.
    for (const auto& [second, says] : {std::pair<const char*, const char*>{"301", "The two entries differ: password unchanged"},
                                       {nullptr, "Password unchanged"}}) {
      changePassword("300", second);
      waitUntilFinished(screen, finished);
      // The same spy serves several rounds, and the wait insists on a count of one.
      finished.clear();
      QCOMPARE(toastText(), QString(says));
      QCOMPARE(fromMemory(amplifier_->memory()), before);
    }

    changePassword("300", "300");
    waitUntilFinished(screen, finished);
    QCOMPARE(toastText(), QString("Written and verified"));
    Bytes expected = before;
    // 300 is 1 * 256 + 44, so the low byte becomes 44 and the high byte 1. Comparing the full
    // image then shows that no other byte moved.
    expected.at(static_cast<std::size_t>(layout_.pswUser[0])) = 300 & 0xFF;
    expected.at(static_cast<std::size_t>(layout_.pswUser[1])) = 300 >> 8;
    QCOMPARE(fromMemory(amplifier_->memory()), expected);
    QCOMPARE(screen->model(), shown);  // the editor is not reloaded, but holds the new password
    // If the model still held the old password, the next WRITE would put that back on the unit.
    QCOMPARE(shown->info.psw_usr, std::int64_t(300));

    // The next WRITE needs the new password and keeps it.
    runOperation(screen, "WRITE", "300");
    QCOMPARE(toastText(), QString("Written and verified"));
    QCOMPARE(layout_.getUserPsw(fromMemory(amplifier_->memory())), 300);

    // Answered NO, the question changes nothing.
    finished.clear();
    QTest::mouseClick(screen->bottomButton("PSW"), Qt::LeftButton);
    answer(screen, false);
    QTest::qWait(50);
    // The question comes before the operation starts, so NO leaves no end signal behind.
    QCOMPARE(finished.count(), 0);
  }

  // RESET, then WRITE without a READ: the unit keeps who it is.
  void writeWithNothingReadKeepsTheUnitsIdentity() {
    const Bytes before = encode(deviceModel());
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "WRITE");
    QCOMPARE(toastText(), QString("Written and verified"));
    const Bytes after = fromMemory(amplifier_->memory());
    // The releases 12 and 25 were put into the unit's image by encode() and not by the
    // description. Finding them after the WRITE shows they were carried over from the unit.
    QCOMPARE(layout_.getRelHW(after), std::int64_t(12));
    QCOMPARE(layout_.getRelFW(after), std::int64_t(25));
    QCOMPARE(layout_.getSerial(after), layout_.getSerial(before));
    QCOMPARE(screen->model()->info.fw, std::int64_t(25));  // the info panel shows the unit, not "Do a Read"
  }

  void deviceThatStopsAnsweringIsNeitherDecodedNorWritten() {
    const Bytes stored = encode(deviceModel());
    DeviceManagerScreenV2* screen = v2(openManager());
    const auto defaults = screen->model();

    amplifier_->failAt(6, Fault::noAnswer);  // the third data packet of the read never comes
    const QString stopped("DSP 5E USB stopped answering. Check the cable, unplug the unit and plug it in again, "
                          "then READ again.");
    runOperation(screen, "READ");
    QCOMPARE(takeAlert(screen), stopped);
    // The same model object is still shown, so the part that did arrive was not decoded.
    QCOMPARE(screen->model(), defaults);

    // The write's pre-read fails the same way: nothing reaches the device, and that is said.
    const QString unchanged("DSP 5E USB stopped answering before anything was written: the unit was not changed. "
                            "Check the cable, unplug the unit and plug it in again, then try again.");
    // The fault is still set, and transfers are counted afresh at each open, so the sixth one
    // fails again here, while the unit is still being read.
    runOperation(screen, "WRITE");
    QCOMPARE(takeAlert(screen), unchanged);
    QCOMPARE(fromMemory(amplifier_->memory()), stored);

    // Nor does a password change on a partial image.
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QTest::mouseClick(screen->bottomButton("PSW"), Qt::LeftButton);
    answer(screen, true);
    waitUntilFinished(screen, finished);
    QCOMPARE(takeAlert(screen), unchanged);
    // PSW stops at its failed read, before it would ask for a new password.
    QVERIFY(shownDialog<PasswordReqWidget>(screen, "passwordDialog") == nullptr);
    QCOMPARE(fromMemory(amplifier_->memory()), stored);
  }

  void failedWriteIsNotReportedAsDone() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    const auto shown = screen->model();
    // One edit gives the write something to change. The filter's channels are left at index 0,
    // which is why the expected text names E05.
    filterSlot(*shown, 9).enable = true;
    struct Case {
      const char* what;
      std::function<void()> fault;
      QString says;
    };
    // The first fault is found when the unit is read back: on the left of each arrow is what was
    // sent, on the right what it still holds. The second leaves the outcome open, so its message
    // must claim neither success nor failure.
    const Case cases[] = {
        {"acknowledged but not stored", [this] { amplifier_->keepOldMemoryOnWrite(); },
         QString::fromUtf8("The write to DSP 5E USB was not verified: it holds other values for Filter 10 input VHF "
                           "E05 \u2192 OFF, Filter 10 output E05 \u2192 OFF. Before going on, READ to see what it holds.")},
        // Transfers count afresh at each open: the write's final acknowledgement is its 23rd.
        {"final acknowledgement lost", [this] { amplifier_->failAt(23, Fault::noAnswer); },
         "DSP 5E USB did not confirm the write: it may hold the old or the new configuration. Before going on, READ "
         "to see which."},
    };
    for (const Case& c : cases) {
      // Drops the fault of the case before, which would otherwise add to the one set next.
      amplifier_->clearFaults();
      c.fault();
      runOperation(screen, "WRITE");
      QCOMPARE(takeAlert(screen), c.says);
      QVERIFY(toastText() != QString("Written and verified"));
      QCOMPARE(screen->model(), shown);  // not reloaded as if written
    }
  }

  // Two filters on one output channel: WRITE asks first, and NO sends nothing.
  void overlappingFiltersAreConfirmedBeforeWriting() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    filterSlot(*screen->model(), 9).enable = true;
    filterSlot(*screen->model(), 9).inNum = 1;  // UHF
    filterSlot(*screen->model(), 9).inIndex = 30;
    filterSlot(*screen->model(), 9).outIndex = 27;  // filter 4 already puts E40 there
    const Bytes before = fromMemory(amplifier_->memory());
    // Counts from zero from here on. No open at all after NO shows that the overlap question comes
    // before the unit is even read.
    amplifier_->resetRecord();
    QTest::mouseClick(screen->bottomButton("WRITE"), Qt::LeftButton);
    QTRY_VERIFY(shownDialog<QDialog>(screen, "yesNoDialog") != nullptr);
    QCOMPARE(shownDialog<QDialog>(screen, "yesNoDialog")->findChild<QLabel*>("yesNoText")->text(),
             QString("Filters 4 and 10 both use E39 on the output.\nWrite anyway?"));
    answer(screen, false);
    QTest::qWait(50);
    QCOMPARE(amplifier_->counts().opens, 0);
    QCOMPARE(fromMemory(amplifier_->memory()), before);

    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QTest::mouseClick(screen->bottomButton("WRITE"), Qt::LeftButton);
    // This YES answers the overlap question. The usual question about the changes follows and is
    // answered inside the wait.
    answer(screen, true);
    waitUntilFinished(screen, finished);
    QCOMPARE(toastText(), QString("Written and verified"));
  }

  // Edits neither written nor saved: leaving asks, NO stays.
  void leavingWithUnsavedEditsAsksFirst() {
    DeviceManagerScreen* page = openManager();
    DeviceManagerScreenV2* screen = v2(page);
    runOperation(screen, "READ");
    bool left = false;
    Navigator::leaveThen(screen, [&] { left = true; });
    QVERIFY(left);  // nothing edited: no question

    // The value is changed in the model directly, with no control involved, so the question
    // depends on what the model holds and not on a click having been noticed.
    screen->model()->outputs[0].att.value += 1;
    left = false;
    Navigator::leaveThen(screen, [&] { left = true; });
    QTRY_VERIFY(shownDialog<QDialog>(screen, "yesNoDialog") != nullptr);
    QCOMPARE(shownDialog<QDialog>(screen, "yesNoDialog")->findChild<QLabel*>("yesNoText")->text(),
             QString("Your changes are neither written nor saved. Leave anyway?"));
    answer(screen, false);
    QTest::qWait(20);
    QVERIFY(!left);
    // NO must leave the screen ready to ask again, and only YES may run the action passed in.
    Navigator::leaveThen(screen, [&] { left = true; });
    answer(screen, true);
    QTRY_VERIFY(left);
  }

  void slowReadCountsItsTransfersAndASecondOperationStartsNoExchange() {
    DeviceManagerScreenV2* screen = v2(openManager());
    amplifier_->resetRecord();
    // Three transfers succeed and the fourth gets no answer, so the bar stands at 3 of 22 long
    // enough to be read.
    amplifier_->failAt(4, Fault::noAnswer);  // keeps the first read busy for a second
    QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
    QTest::mouseClick(screen->bottomButton("READ"), Qt::LeftButton);
    QVERIFY(screen->linkBusy());
    QVERIFY(screen->findChild<QWidget*>("busyIndicator")->isVisible());
    // Both clicks fall into the running READ and must be dropped, not queued. One end signal and
    // one open at the end of the test show that.
    QTest::mouseClick(screen->bottomButton("READ"), Qt::LeftButton);
    QTest::mouseClick(screen->bottomButton("WRITE"), Qt::LeftButton);
    // Still running after 300 ms: the bar counts the transfers done of the read's.
    auto* bar = screen->findChild<QProgressBar*>("busyIndicator");
    QTRY_COMPARE(bar->text(), QString("Reading the unit: 3 of 22 transfers"));
    QCOMPARE(bar->value(), 3);
    QCOMPARE(bar->maximum(), 22);
    waitUntilFinished(screen, finished);
    // Leaves time for a second operation to show itself, had one been kept for later.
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
    // The unit has to be gone from the bus before the notification is sent, so that the screen
    // finds the new state when it looks.
    QVERIFY(waitForEnumeration(false));
    hotplug_->fire({1, HotplugKind::left});
    QCOMPARE(screen->linkIndicator()->property("iconName").toString(), QString("cancel"));
    amplifier_->resetRecord();
    QTest::mouseClick(screen->bottomButton("READ"), Qt::LeftButton);
    // Read straight after the click with no waiting, because no exchange is started. The count of
    // opens confirms it.
    QCOMPARE(toastText(), QString("NOT CONNECTED"));
    QVERIFY(!screen->linkBusy());
    QCOMPARE(amplifier_->counts().opens, 0);

    amplifier_->plug();
    QVERIFY(waitForEnumeration(true));
    hotplug_->fire({1, HotplugKind::arrived});
    QCOMPARE(screen->linkIndicator()->property("iconName").toString(), QString("check_circle"));
  }

  // With a second unit of the model attached, READ and WRITE both reach the
  // one at the lowest port (libusb lists the other first), and say so.
  void severalUnitsUseTheLowestPortAndSaySo() {
    OrvDeviceDsp otherModel = description();
    // The other unit has its level at the top of the range, while the first has it at the bottom.
    // The value read therefore tells which of the two answered.
    otherModel.outputs.at(0).att.value = otherModel.outputs.at(0).att.max;
    const Bytes other = encode(otherModel);
    // Removes the second unit in a destructor, because a failed check leaves the test function
    // early and the extra unit would otherwise stay for the tests that follow. The first unit
    // remains attached, so the wait serves to refresh the bus list.
    struct SecondUnit {
      EmulatedAmplifier* amplifier;
      ~SecondUnit() {
        amplifier->removeAddedUnits();
        waitForEnumeration(true);
      }
    } second{amplifier_};
    amplifier_->addUnit(toMemory(other));
    // The comma runs a new enumeration on each retry and then takes the ports, so the list
    // compared is a fresh one.
    QTRY_COMPARE((orvUsbEnumerate(), orvUsbPortsOf(kProductId)), (std::vector<std::string>{"1-1", "1-2"}));

    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    auto* snack = screen->findChild<QLabel*>("snackBar");
    QVERIFY(snack != nullptr);
    QCOMPARE(snack->text(), QString("2 units of DSP 5E USB are attached, at 1-1, 1-2: this uses the one at port 1-1. "
                                    "Unplug the others to be sure which."));
    QCOMPARE(screen->model()->outputs[0].att.value, deviceModel().outputs[0].att.value);
    filterSlot(*screen->model(), 3).outIndex = 30;
    Bytes expected = screen->model()->fromDeviceToBuffer(layout_, plans_.getPlan(screen->model()->extras.plans.value));
    keepUnitIdentity(layout_, fromMemory(amplifier_->memory()), expected);
    runOperation(screen, "WRITE");
    QCOMPARE(toastText(), QString("Written and verified"));
    QCOMPARE(fromMemory(amplifier_->memory()), expected);
    // The other unit's memory must be the same byte for byte, which shows that the WRITE went to
    // the same unit as the READ.
    QCOMPARE(fromMemory(amplifier_->memoryOf(1)), other);
  }

  // Once a dialog or an editor has closed, the screen's shortcuts answer at once.
  void shortcutsAnswerAfterADialogOrAnEditorCloses() {
    DeviceManagerScreenV2* screen = v2(openManager());
    // Shortcuts work only in the active window, and without one there is no focus widget to send
    // keys to.
    navigator_->activateWindow();
    QTRY_VERIFY(navigator_->isActiveWindow());
    // The focus has to be back inside the screen by itself; the test does not click there first.
    // The key goes to the focused widget, as it would when typed.
    const auto readByShortcut = [&] {
      QTRY_VERIFY(QApplication::focusWidget() != nullptr && screen->isAncestorOf(QApplication::focusWidget()));
      QSignalSpy finished(screen, &DeviceManagerScreenV2::linkOperationFinished);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
      waitUntilFinished(screen, finished);
    };
    QTest::mouseClick(screen->bottomButton("RESET"), Qt::LeftButton);
    answer(screen, false);
    readByShortcut();

    QWidget* filter = screen->settingsList()->findChild<QWidget*>("slotPanel4");
    QTest::mouseClick(filter, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTRY_VERIFY(qobject_cast<DspUi::DspEditorPage*>(navigator_->top()) != nullptr);
    QTest::mouseClick(navigator_->top()->findChild<QAbstractButton*>("cancelButton"), Qt::LeftButton);
    QTRY_VERIFY(qobject_cast<DspUi::DspEditorPage*>(navigator_->top()) == nullptr);
    readByShortcut();
  }

  void saveThenLoadRestoresTheConfiguration() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    filterSlot(*screen->model(), 12).enable = true;
    filterSlot(*screen->model(), 12).inNum = 1;  // UHF
    filterSlot(*screen->model(), 12).inIndex = 33;
    filterSlot(*screen->model(), 12).outIndex = 35;
    const fs::path file = dir_ / "dsp.txt";
    dialogs_->answerSave(file.string());
    QTest::mouseClick(screen->bottomButton("SAVE"), Qt::LeftButton);
    QCOMPARE(toastText(), QString::fromStdString("Configuration saved to " + file.string()));
    QVERIFY(fs::exists(file));
    // Taken while the edited settings are shown. It is the yardstick for the load, with both
    // releases set to 0 as in the file.
    auto savedJson = screen->model()->toJson();
    savedJson["info"]["hw"] = savedJson["info"]["fw"] = 0;  // a file carries no releases

    // Something else is shown, then the file comes back.
    screen->model()->outputs[0].att.value = screen->model()->outputs[0].att.max;
    filterSlot(*screen->model(), 12).enable = false;
    dialogs_->answerOpen(file.string());
    QTest::mouseClick(screen->bottomButton("LOAD"), Qt::LeftButton);
    // Comparing the complete JSON covers every setting it holds, not only the two that were
    // altered after the save.
    QTRY_VERIFY(screen->model()->toJson() == savedJson);
    QCOMPARE(toastText(), QString::fromStdString("Configuration loaded from " + file.string() +
                                                 ". WRITE puts it on the unit."));

    // A save that cannot be written says where and why.
    const fs::path nowhere = dir_ / "no-such-folder" / "x.txt";
    dialogs_->answerSave(nowhere.string());
    QTest::mouseClick(screen->bottomButton("SAVE"), Qt::LeftButton);
    QCOMPARE(takeAlert(screen), QString::fromStdString(nowhere.string() + " was not saved: No such file or directory. "
                                                       "Choose another file name or folder, or free some space, then SAVE "
                                                       "again."));
  }

  void resetAnsweredNoChangesNothingAndYesShowsTheDefaults() {
    DeviceManagerScreenV2* screen = v2(openManager());
    runOperation(screen, "READ");
    const auto read = screen->model();
    // Keeps the content next to the object itself. After NO, the same object shows that the model
    // was not replaced, and the same JSON that it was not altered in place.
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
    // The cast is needed only because filterSlot() takes a changeable model. Nothing is written
    // through it.
    QCOMPARE(filterSlot(*screen->model(), 3).enable, filterSlot(const_cast<OrvDeviceDsp&>(defaults), 3).enable);
    QCOMPARE(filterSlot(*screen->model(), 3).inIndex, filterSlot(const_cast<OrvDeviceDsp&>(defaults), 3).inIndex);
    QCOMPARE(screen->model()->info.fw, defaults.info.fw);
    QCOMPARE(amplifier_->counts().opens, 0);  // nothing goes to the device
  }

  void browserMarkTurnsRedWhenTheAmplifierIsUnplugged() {
    auto store = std::make_shared<FakeDmAssetStore>();
    // Gives the browser a list with a single category and a single device, so the first card is
    // the emulated unit.
    store->set("assets/configs/usb_only.json",
               R"({"categories": [{"name": "DSP USB", "devices": [{"name": "DSP 5E USB", "deviceId": 210, "type": "DSPUSB"}]}]})");
    setAssetStore(store);
    RouteArguments arguments;
    arguments.title = "Home";
    arguments.customValues = OrvUsbDefaults();
    arguments.customValues.assetDevicesList = "assets/configs/usb_only.json";
    DevicesBrowserScreen browser(arguments);
    QCOMPARE(browser.cards(0).at(0)->attachIconName(), QString("check_circle"));
    amplifier_->unplug();
    QVERIFY(waitForEnumeration(false));
    hotplug_->fire({2, HotplugKind::left});
    QCOMPARE(browser.cards(0).at(0)->attachIconName(), QString("cancel"));
    setAssetStore(nullptr);
  }
};

QTEST_MAIN(DeviceManagerUsbTest)
#include "device_manager_usb_test.moc"
