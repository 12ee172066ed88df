// The device manager screen in the NFC flavour (floating NFC button, PDF) with
// a scripted NFC peer, and the parts that need no link: error body, alerts,
// PDF, manual, configuration files that cannot be decoded.

#include "models/channel_list.h"
#include "models/orv_device_dsp.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"

namespace {
// These tests drive the real device manager screen inside a Navigator while scripted fakes stand
// in for the NFC reader, file dialogs, PDF writer, link launcher and hotplug service. A unit's
// memory is encoded from its JSON description into a byte image, which the fake peer serves to
// READ and replaces on WRITE. Tests press buttons or send keys, poll until the asynchronous work
// shows, then compare the screen's model, dialogs, toasts and what the fakes recorded. The suite
// loads layout and plans once, before init() rebuilds fakes and window for a test; cleanup() takes
// the window down before the fakes.
Slot& filterSlot(OrvDeviceDsp& model, std::size_t index) { return model.slots.at(index); }
}  // namespace

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QLabel>
#include <QToolButton>
#include <QScopeGuard>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "app_theme.h"
#include "fake_dm_ports.h"
#include "global_var.h"
#include "navigator.h"
#include "platform/app_services.h"
#include "platform/qt_file_dialogs.h"
#include "platform/qt_pdf_writer.h"
#include "platform/qt_url_launcher.h"
#include "scripted_nfc_peer.h"
#include "screen/device_manager/device_manager_screen.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"
#include "route_generator.h"
#include "models/band_map.h"
#include "widgets/dsp_widgets/band_map_widget.h"
#include "widgets/dsp_widgets/dsp_ui.h"
#include "widgets/dsp_widgets/fill_filters_dialog.h"
#include "widgets/expandable_fab.h"
#include "password_entry.h"
#include "process_output.h"
#include "shown_widgets.h"
#include "style_change_count.h"
#include "report/installation_report.h"
#include "utils/local_time.h"
#include "i18n/strings.h"
#include "models/unit_identity.h"
#include "widgets/nfc_widgets/wait_alert.h"
#include <QElapsedTimer>
#include "widgets/utils_widgets/report_details_dialog.h"
#include "widgets/utils_widgets/password_req_widget.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int kDeviceId = 101;  // "DSP 5E NFC", versione3, no new library (fwmin 29)

// Stands in for the system browser: it keeps the addresses asked for and reports success or
// failure as the test wishes.
class RecordingLauncher : public UrlLauncher {
 public:
  // The address is stored before the answer is given, so a launch that is told to fail is still
  // counted in uris.
  bool launch(const std::string& uri) override {
    uris.push_back(uri);
    return answer;
  }
  // Set to false to act as a system with no browser, which makes the manual button fall back to
  // the address dialog.
  bool answer = true;
  std::vector<std::string> uris;
};

}  // namespace

// The fixture object lives for the whole run, so whatever one test leaves in a member is seen by
// the next unless init() or cleanup() renews it. layout_, plans_ and dir_ are meant to last; the
// fakes, the navigator and the log are per test.
class DeviceManagerScreenTest : public QObject {
  Q_OBJECT

 private:
  // Shared with NfcHelper, which has to be given the new pointer whenever a test swaps the peer
  // for another one.
  std::shared_ptr<ScriptedNfcPeer> peer_;
  std::shared_ptr<FakeDmFileDialogs> dialogs_;
  std::shared_ptr<FakeDmPdfWriter> pdf_;
  std::shared_ptr<RecordingLauncher> launcher_;
  std::shared_ptr<FakeDmHotplugService> hotplug_;
  // Owns the window under test. Screen pointers handed out by open() must not be used once this is
  // reset.
  std::unique_ptr<Navigator> navigator_;
  // Byte offsets of the fields in the unit's image, for the configuration version named by device
  // 101. A device with another version needs its own layout, as the bridge test looks up.
  cfg_version layout_;
  Channel_Plans plans_;
  // Everything the application logs during a test, joined without separators. The password tests
  // search it to prove that no password was written out.
  std::string log_;
  // Scratch folder shared by the tests of one run. Files stay until the end, so tests use
  // different file names, and counting files in it takes in what earlier tests left.
  fs::path dir_;

  // Loads the description afresh and returns a copy, so a caller can change its values without
  // touching another caller's. For the default id the asset is assets/configs/devs/101.json.
  OrvDeviceDsp description(int id = kDeviceId) const {
    return *OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(id) + ".json");
  }
  // The device's image: a few values off the defaults, firmware 20.
  Bytes deviceImage(int user = 0, int global = 0) const {
    OrvDeviceDsp model = description();
    // Moves the first output's attenuation to its minimum, a value the READ test later expects to
    // find in the screen's model.
    model.outputs.at(0).att.value = model.outputs.at(0).att.min;
    filterSlot(model, 4).enable = true;
    filterSlot(model, 4).inNum = 1;  // UHF
    // Input and output positions differ on purpose: 30 goes in and 31 comes out, so the two fields
    // cannot be confused unnoticed, and the filter's title changes from the default once the image
    // is read.
    filterSlot(model, 4).inIndex = 30;
    filterSlot(model, 4).outIndex = 31;
    // Settings go into the model before encoding, while the release and password bytes are patched
    // into the finished buffer afterwards. Reversing that would lose the patches.
    Bytes image = model.fromDeviceToBuffer(layout_, plans_.getPlan(model.extras.plans.value));
    image.at(static_cast<std::size_t>(layout_.relHW)) = 12;
    image.at(static_cast<std::size_t>(layout_.relFW)) = 20;
    // Passwords are stored low byte first in two separate offsets. With the default argument 0
    // both bytes are zero, and the tests using that image read the unit without being asked for a
    // password.
    image.at(static_cast<std::size_t>(layout_.pswUser[0])) = static_cast<std::uint8_t>(user & 0xFF);
    image.at(static_cast<std::size_t>(layout_.pswUser[1])) = static_cast<std::uint8_t>(user >> 8);
    image.at(static_cast<std::size_t>(layout_.pswGlobal[0])) = static_cast<std::uint8_t>(global & 0xFF);
    image.at(static_cast<std::size_t>(layout_.pswGlobal[1])) = static_cast<std::uint8_t>(global >> 8);
    return image;
  }

  // Pushes the device manager route as the application does and returns the inner screen, or null
  // if the route produced another kind of page. It copies FlavorDefaults, so initTestCase() must
  // have set them first. Calling it twice stacks a second page over the first, which stays usable
  // through its pointer.
  DeviceManagerScreenV2* open(const std::string& name, int id, OrvDeviceType type) {
    RouteArguments arguments;
    arguments.customValues = FlavorDefaults;
    arguments.device = std::make_shared<OrvDevice>(name, id, type);
    auto* screen = qobject_cast<DeviceManagerScreen*>(navigator_->pushNamed(Routes::deviceManager, arguments));
    return screen != nullptr ? screen->screen() : nullptr;
  }
  DeviceManagerScreenV2* openNfcDevice() { return open("DSP 5E NFC", kDeviceId, OrvDeviceType::DSPNFC); }

  // Searches the whole window, since toasts belong to the navigator's window and not to a screen.
  // It returns the first toast text found, or an empty string when none is there, so it can be
  // polled with QTRY_COMPARE.
  QString toastText() const {
    for (auto* frame : navigator_->window()->findChildren<QWidget*>("toast")) {
      if (auto* label = frame->findChild<QLabel*>("toastText")) return label->text();
    }
    return {};
  }
  // Gives an empty string when no alert is shown, which lets the tests use isEmpty() to state that
  // an operation ended without complaint.
  static QString alertText(QWidget* screen) {
    auto* alert = shownChild<QDialog>(screen, "alertDialog");
    return alert != nullptr ? alert->findChild<QLabel*>("alertText")->text() : QString();
  }
  // Opens the floating button's fan and presses one of its actions.
  static void pressFloatingAction(DeviceManagerScreenV2* screen, const char* name) {
    ExpandableFab* fab = screen->floatingButton();
    if (!fab->isOpen()) QTest::mouseClick(fab->mainButton(), Qt::LeftButton);  // the fan stays open after an action
    // The click has to wait until the fan has finished moving, because the action buttons change
    // place while it opens.
    QTRY_VERIFY(fab->isOpen() && !fab->isAnimating());
    auto* action = fab->findChild<QAbstractButton*>(name);
    QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
  }
  // WRITE's question, once the unit is read: what will change; YES.
  static void confirmWrite(DeviceManagerScreenV2* screen) {
    // The question comes after the unit has been read over the scripted link, hence ten seconds
    // here where QTRY_VERIFY would give up after five.
    QTRY_VERIFY_WITH_TIMEOUT(shownChild<QDialog>(screen, "yesNoDialog") != nullptr, 10000);
    auto* question = shownChild<QDialog>(screen, "yesNoDialog");
    QVERIFY(labelText(question, "yesNoText").startsWith("Write to "));
    question->findChild<QAbstractButton*>("yesNoYes")->click();
  }
  // The hold-still window in the application's style: green, its white title
  // and CANCEL drawn on it (not white on white).
  static void expectDrawnInItsColours(WaitAlert* wait) {
    QVERIFY(wait != nullptr);
    const QImage shown = wait->grab().toImage();
    // A pixel close to the corner lies outside the title and the button, so it shows the window's
    // own background.
    QCOMPARE(shown.pixelColor(3, 3), QColor(Colours::green));
    QVERIFY(wait->cancelButton() != nullptr && wait->cancelButton()->isVisible());
    auto* title = wait->findChild<QLabel*>("waitTitle");
    QVERIFY(title != nullptr && title->isVisible() && !title->text().isEmpty());
    bool whiteInk = false;
    const QImage titleShown = title->grab().toImage();
    for (int x = 0; x < titleShown.width() && !whiteInk; ++x) {
      // Smoothed glyph edges blend white with the green, so the search is for a single pixel of
      // pure white and stops at the first one. A title drawn in another colour has none.
      for (int y = 0; y < titleShown.height() && !whiteInk; ++y) whiteInk = titleShown.pixelColor(x, y) == Qt::white;
    }
    QVERIFY2(whiteInk, "the title is drawn in white on the green");
  }
  // Plain substring search over the whole log, used for byte sequences and messages. For a bare
  // number use loggedNumber(), because a short number can also sit inside a longer one.
  bool logged(const std::string& text) const { return log_.find(text) != std::string::npos; }
  // A number standing on its own in the log (a password), not part of another
  // number or a duration such as the "TIME: Request=321ms" lines.
  bool loggedNumber(const std::string& number) const {
    // The ECMAScript grammar has no lookbehind, so the character before the number is matched as
    // start of text or a non-digit. For 321, "psw 321" matches, while "1321", "3210" and "321ms"
    // do not.
    return std::regex_search(log_, std::regex("(^|[^0-9])" + number + "(?![0-9]|ms)"));
  }
  // PSW and YES: the unit is read from the tag on the reader, the new password is asked next.
  void startNfcLock(DeviceManagerScreenV2* screen) {
    // Returns after YES, with the password dialog still to come, so the caller has to go on with
    // typeNewPassword() to finish or abandon the lock.
    QTest::mouseClick(screen->bottomButton("PSW"), Qt::LeftButton);
    QTRY_VERIFY(shownChild<QDialog>(screen, "yesNoDialog") != nullptr);
    QTest::mouseClick(shownChild<QDialog>(screen, "yesNoDialog")->findChild<QAbstractButton*>("yesNoYes"),
                      Qt::LeftButton);
  }

 private Q_SLOTS:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);  // the remembered report details stay out of the user's settings
    // Must come before any screen is opened, as open() passes these values on to the route.
    FlavorDefaults = DummyDefaults();
    // The description names its configuration version and the version table turns that name into
    // offsets. init() needs the result for the size of the peer's memory and for deviceImage().
    layout_ = CFG_versions::getFromJsonAsset().getVersionFromName(description().cfgversion);
    plans_ = Channel_Plans::getFromJsonAsset();
    // The process id in the folder name keeps two runs at the same time from deleting or counting
    // each other's files.
    dir_ = fs::temp_directory_path() / ("dm_screen_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void cleanupTestCase() { fs::remove_all(dir_); }
  void init() {
    // A new peer per test starts with no recorded reads or writes, so tests can compare absolute
    // counts such as one write. Its memory size is the layout's end offset.
    peer_ = std::make_shared<ScriptedNfcPeer>(kDeviceId, static_cast<int>(layout_.end));
    peer_->setImage(deviceImage());
    // The fakes are installed before the Navigator is built, so whatever looks up a service while
    // the window or a screen is created finds the fake and not the platform's own.
    NfcHelper::setService(peer_);
    dialogs_ = std::make_shared<FakeDmFileDialogs>();
    setFileDialogs(dialogs_);
    pdf_ = std::make_shared<FakeDmPdfWriter>();
    setPdfWriter(pdf_);
    launcher_ = std::make_shared<RecordingLauncher>();
    setUrlLauncher(launcher_);
    hotplug_ = std::make_shared<FakeDmHotplugService>();
    setHotplugService(hotplug_);
    // The sink captures this fixture and appends to log_, so it has to be removed in cleanup()
    // before the log is emptied.
    setLogSink([this](const std::string& line) { log_ += line; });
    navigator_ = std::make_unique<Navigator>();
    navigator_->resize(480, 800);
    navigator_->show();
    // Clicks, focus and isVisible() need a window that is really on screen, so no test starts
    // before it has been exposed.
    QVERIFY(QTest::qWaitForWindowExposed(navigator_.get()));
  }
  void cleanup() {
    // Order matters here. The screens go first, while the services they may still call are in
    // place; the short wait then lets pending events run out. The log is cleared after its sink is
    // gone, so a late line cannot reach the next test.
    navigator_.reset();
    QTest::qWait(20);
    setLogSink({});
    log_.clear();
    NfcHelper::setService(nullptr);
    setFileDialogs(nullptr);
    setPdfWriter(nullptr);
    setUrlLauncher(nullptr);
    setHotplugService(nullptr);
  }

  void nfcFlavourHasTheFloatingButtonAndNoReadOrWrite() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    QStringList labels;
    for (QAbstractButton* button : screen->bottomButtons()) labels << button->text();
    // Compares the whole list, so an extra button, a lost one or a change of order fails. READ and
    // WRITE are absent here because this flavour has them in the floating button's fan.
    QCOMPARE(labels, (QStringList{"LOAD", "SAVE", "PDF", "REPORT", "PSW", "FILL", "RESET"}));
    // Shortcuts, said in the tooltips.
    QCOMPARE(screen->bottomButton("LOAD")->shortcut(), QKeySequence(QKeySequence::Open));
    QCOMPARE(screen->bottomButton("REPORT")->shortcut(), QKeySequence(QKeySequence::Print));
    QCOMPARE(screen->bottomButton("SAVE")->toolTip(), QString("SAVE (Ctrl+S)"));
    QVERIFY(screen->floatingButtonShown());
    QVERIFY(screen->floatingButton()->isVisible());
    QVERIFY(screen->linkIndicator() == nullptr);  // only USB entries have one

    // The bridge entry is pushed over the first screen and is checked for the one difference in
    // its bottom bar: it offers no password button.
    DeviceManagerScreenV2* bridge = open("DSP 5E BRDG", 120, OrvDeviceType::DSPBRDG);
    QVERIFY(bridge->bottomButton("PSW") == nullptr);
  }

  void descriptionThatCannotBeLoadedHidesTheFloatingButton() {
    // There is no description for id 999, so the body becomes a plain label with the error text in
    // place of the settings list. The floating button must go too, as there is no model to read
    // into or write from.
    DeviceManagerScreenV2* screen = open("NOWHERE", 999, OrvDeviceType::DSPNFC);
    auto* body = qobject_cast<QLabel*>(screen->body());
    QVERIFY(body != nullptr);
    QCOMPARE(body->text(), QString("ERROR - Device Manager: Unknown!"));
    QTRY_COMPARE(alertText(screen), QString("Error"));
    QVERIFY(!screen->floatingButtonShown());
    QVERIFY(!screen->floatingButton()->isVisible());
  }

  // READ asks for the tag until one lies on the reader, then shows the unit's values.
  void nfcReadShowsProgressThenTheDevicesValues() {
    peer_->setTagOnReader(false);
    DeviceManagerScreenV2* screen = openNfcDevice();
    // model() gives a pointer, and a finished READ puts a new model behind it. Comparing pointers
    // thus tells when the values have arrived, without knowing what they are.
    const auto defaults = screen->model();
    pressFloatingAction(screen, "fabRead");
    QTRY_VERIFY(shownChild<QDialog>(screen, "progressAlert") != nullptr);
    // With no tag on the reader the operation has to stay pending, progress shown and link busy,
    // until the peer is given its tag on the next line.
    QVERIFY(screen->linkBusy());
    peer_->setTagOnReader(true);
    QTRY_VERIFY(screen->model() != defaults);
    QCOMPARE(screen->model()->outputs[0].att.value, description().outputs[0].att.min);
    // The expected number is cast because QCOMPARE wants both sides to be of the same type. The
    // value 30 is the input position deviceImage() put in filter 4.
    QCOMPARE(filterSlot(*screen->model(), 4).inIndex, std::int64_t(30));
    QTRY_VERIFY(shownChild<QDialog>(screen, "progressAlert") == nullptr);
    QTRY_COMPARE(toastText(), QString::fromStdString(t().opresult));
    QVERIFY(!screen->linkBusy());
  }


  // Under the application style sheet the settings list is built inside the
  // screen and an editor inside the navigator: each of their widgets is
  // styled once, not again when moved in.
  void settingsListAndEditorsAreStyledWhereTheyAreBuilt() {
    // Set before the screen is opened, so that widgets meet the style sheet while being built. The
    // guard below takes it off again even when a failing check returns early, which keeps the
    // other tests unstyled.
    qApp->setStyleSheet(AppTheme::styleSheet(FlavorDefaults));
    const auto unstyle = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // Counting starts before the screen exists, so the styling done during construction is
    // included. A highest count of 1 then means that moving a panel into the screen did not style
    // it a second time.
    StyleChangeCount changes;
    DeviceManagerScreenV2* screen = openNfcDevice();
    QVERIFY(screen->settingsList() != nullptr);
    const QList<QWidget*> panels = screen->settingsList()->elementWidgets();
    // Guards the next check: with an empty or nearly empty list, a count over the panels would
    // prove nothing.
    QVERIFY(panels.size() > 10);
    QCOMPARE(changes.most(panels), 1);
    // So is a filter's editor, opened over it.
    QWidget* filter = screen->settingsList()->findChild<QWidget*>("slotPanel4");
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Return);
    QTRY_VERIFY(qobject_cast<DspUi::DspEditorPage*>(navigator_->top()) != nullptr);
    QList<QWidget*> labels;
    for (QLabel* label : navigator_->top()->findChildren<QLabel*>()) labels << label;
    QVERIFY(labels.size() > 3);
    QCOMPARE(changes.most(labels), 1);
  }

  // Tab goes as the eye does: the band map's toggle, every panel of the list
  // in order, the bottom bar left to right, then the NFC button; Enter on a
  // panel opens its editor and Escape leaves it as CANCEL does.
  void tabReachesEveryControlInOrder() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    QApplication::setActiveWindow(navigator_.get());
    QVERIFY(QTest::qWaitForWindowActive(navigator_.get()));
    QWidget* toggle = screen->settingsList()->bandMapToggle();
    toggle->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), toggle);
    QList<QWidget*> visited;
    // Walks with Tab until focus returns to a widget already seen, which means the chain has
    // closed. The cap of 200 steps bounds the walk.
    while (visited.size() < 200 && !visited.contains(QApplication::focusWidget())) {
      visited << QApplication::focusWidget();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QList<QWidget*> expected{toggle};
    expected << screen->settingsList()->elementWidgets();
    for (QAbstractButton* button : screen->bottomButtons()) expected << button;
    QList<QWidget*> seen;
    // Other focus stops met on the way are dropped, so they do not fail the test, but each
    // expected control must be reached, and in the expected order.
    for (QWidget* widget : visited)
      if (expected.contains(widget)) seen << widget;
    QCOMPARE(seen, expected);
    // The NFC button is found by its accessible name and checked apart from the list: it has to
    // come after the last button of the bottom bar.
    const auto nfc = std::find_if(visited.begin(), visited.end(), [](QWidget* w) { return w->accessibleName() == "NFC"; });
    QVERIFY(nfc != visited.end());
    QVERIFY(visited.indexOf(*nfc) > visited.indexOf(screen->bottomButtons().last()));

    QWidget* filter = screen->settingsList()->findChild<QWidget*>("slotPanel4");
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Return);
    QTRY_VERIFY(navigator_->top() != screen->parentWidget() && qobject_cast<DspUi::DspEditorPage*>(navigator_->top()));
    // The key goes to whatever has focus inside the editor, or to the page itself when nothing
    // has, so the test does not depend on which field the editor selects first.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : navigator_->top(), Qt::Key_Escape);
    QTRY_VERIFY(qobject_cast<DspUi::DspEditorPage*>(navigator_->top()) == nullptr);
  }

  // READ, RESET and LOAD keep the settings list's panels and show the new values in them.
  void readResetAndLoadUpdateThePanelsInPlace() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    DeviceDspManager* list = screen->settingsList();
    const QList<QWidget*> panels = list->elementWidgets();
    // Looks the label up again at each call, so it shows what the list displays at that moment.
    // Together with the comparison of elementWidgets() this separates new text in the same panels
    // from rebuilt panels.
    const auto filterTitle = [list] { return list->findChild<QWidget*>("slotPanel4")->findChild<QLabel*>("slotTitle")->text(); };
    const QString defaultTitle = filterTitle();

    const auto before = screen->model();
    screen->read();
    QTRY_VERIFY(screen->model() != before);
    QTRY_VERIFY(filterTitle() != defaultTitle);
    const QString readTitle = filterTitle();
    QCOMPARE(list->elementWidgets(), panels);
    QTRY_VERIFY(!screen->linkBusy());

    // The file is saved while the unit's values are shown. After RESET has brought back the
    // default title, loading it must bring back the read one, so the test covers the round trip
    // through the file as well.
    const fs::path file = dir_ / "in_place.txt";
    // The answer has to be queued before save() is called, as the dialog is a fake that cannot
    // wait for a user.
    dialogs_->answerSave(file.string());
    screen->save();
    QTRY_VERIFY(fs::exists(file));

    QTest::mouseClick(screen->bottomButton("RESET"), Qt::LeftButton);
    QTRY_VERIFY(shownChild<QDialog>(screen, "yesNoDialog") != nullptr);
    QTest::mouseClick(shownChild<QDialog>(screen, "yesNoDialog")->findChild<QAbstractButton*>("yesNoYes"),
                      Qt::LeftButton);
    QTRY_COMPARE(filterTitle(), defaultTitle);
    QCOMPARE(list->elementWidgets(), panels);

    dialogs_->answerOpen(file.string());
    screen->load();
    QTRY_COMPARE(filterTitle(), readTitle);
    QCOMPARE(list->elementWidgets(), panels);
    // The list object itself must have survived too, not just the panels inside it.
    QCOMPARE(screen->settingsList(), list);
  }

  // FILL: the proposal follows the typing; APPLY is offered only when every
  // channel is placed, asks before replacing filters that are on, and shows
  // the proposal as an edit of the shown configuration.
  void fillProposesFiltersAndApplyReplacesTheShownOnes() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    QTRY_VERIFY(screen->settingsList() != nullptr);
    // A reference to the live model beside a copy of its first state. The reference stays usable
    // because FILL edits the model in place; the copy is what the NO branch is compared with.
    OrvDeviceDsp& model = *screen->model();
    const OrvDeviceDsp shown = model;
    const auto on = std::count_if(model.slots.begin(), model.slots.end(), [](const Slot& slot) { return slot.enable; });
    QVERIFY(on > 0);  // the defaults have filters on: APPLY asks first
    const Plan plan = plans_.getPlan(model.extras.plans.value);
    const auto table = plan.buildLookUpTable();

    QCOMPARE(screen->bottomButton("FILL")->toolTip(), "FILL (" + QKeySequence(Qt::CTRL | Qt::Key_F).toString(QKeySequence::NativeText) + ")");
    QApplication::setActiveWindow(navigator_.get());
    QVERIFY(QTest::qWaitForWindowActive(navigator_.get()));
    QTest::keyClick(screen, Qt::Key_F, Qt::ControlModifier);
    FillFiltersDialog* dialog = nullptr;
    // The assignment sits inside the condition, so each poll searches again and dialog holds the
    // window as soon as it appears.
    QTRY_VERIFY((dialog = shownChild<FillFiltersDialog>(screen, "fillDialog")) != nullptr);
    QVERIFY(dialog->findChildren<QLabel*>().size() > 0);
    bool saysRange = false;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) saysRange |= label->text().startsWith("UHF: E21–");
    QVERIFY(saysRange);

    // Each line starts with what its input's filters pass now; typing goes to the first.
    const std::vector<const Input*> inputs = model.getAvailableInputs();
    QTRY_COMPARE(QApplication::focusWidget(), dialog->channelsField(QString::fromStdString(inputs.front()->name)));
    for (const Input* input : inputs) {
      std::vector<std::int64_t> passed;
      for (const Slot& slot : model.slots) {
        // The filter's state and input are part of the loop condition, so a filter that is off or
        // on another input adds nothing. Both ends count: a filter at position 30 with bandIndex 2
        // passes 30, 31 and 32.
        for (std::int64_t c = slot.inIndex; slot.enable && slot.inNum == input->id && c <= slot.inIndex + slot.bandIndex; ++c) {
          passed.push_back(c);
        }
      }
      QCOMPARE(dialog->channelsField(QString::fromStdString(input->name))->text(),
               QString::fromStdString(channelListText(passed, table)));
      // Emptying the fields one after the other leaves no channel wanted on any input, the case in
      // which APPLY must be disabled just below.
      dialog->channelsField(QString::fromStdString(input->name))->clear();
    }
    QVERIFY(!dialog->applyButton()->isEnabled());

    QLineEdit* uhf = dialog->channelsField("uhf");
    QVERIFY(uhf != nullptr);
    // 21 and the range 24 - 26 exist in the plan, 99 does not. One bad entry is enough to disable
    // APPLY and mark the field, however good the rest is.
    QTest::keyClicks(uhf, "21, 24 - 26, 99");
    QVERIFY(dialog->status()->text().contains("'99' on UHF is no channel or range of the plan"));
    QVERIFY(!dialog->applyButton()->isEnabled());
    QCOMPARE(uhf->property("invalid").toBool(), true);
    // Four backspaces remove the comma, the space and both nines, leaving "21, 24 - 26". That
    // needs two filters, one for the single channel and one for the three adjacent ones.
    for (int i = 0; i < 4; ++i) QTest::keyClick(uhf, Qt::Key_Backspace);
    QVERIFY(dialog->applyButton()->isEnabled());
    QCOMPARE(dialog->status()->text(), QString("2 filters of %1: every channel placed").arg(model.slots.size()));
    QCOMPARE(dialog->preview()->map().filters.size(), 2u);
    QCOMPARE(QString::fromStdString(dialog->preview()->map().filters[1].outChannels), "E24-E26");

    // NO keeps both the dialog and the shown filters.
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    QTRY_VERIFY(shownChild<QDialog>(screen, "yesNoDialog") != nullptr);
    QCOMPARE(labelText(shownChild<QDialog>(screen, "yesNoDialog"), "yesNoText"), QString("This replaces the %1 filters switched on. Go on?").arg(on));
    QTest::mouseClick(shownChild<QDialog>(screen, "yesNoDialog")->findChild<QAbstractButton*>("yesNoNo"), Qt::LeftButton);
    QTRY_VERIFY(shownChild<QDialog>(screen, "yesNoDialog") == nullptr);
    QVERIFY(dialog->isVisible());
    // Compared by value with the copy taken at the start, since the proposal could have leaked
    // into the live model while it was merely previewed.
    QVERIFY(model.sameSettings(shown));
    QVERIFY(!screen->holdsUnsavedWork());

    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    QTRY_VERIFY(shownChild<QDialog>(screen, "yesNoDialog") != nullptr);
    QTest::mouseClick(shownChild<QDialog>(screen, "yesNoDialog")->findChild<QAbstractButton*>("yesNoYes"), Qt::LeftButton);
    QTRY_VERIFY(shownChild<FillFiltersDialog>(screen, "fillDialog") == nullptr);
    QTRY_COMPARE(toastText(), "2 filters filled: check them, then WRITE.");
    std::vector<std::string> filled;
    for (const Slot& slot : model.slots) {
      // Writes a filter as input>output, so the check covers both sides: a filled filter passes
      // its channels through without moving them. Those that were on before must have been
      // switched off, or they would appear here as well.
      if (slot.enable) filled.push_back(channelsText(table, slot.inIndex, slot.bandIndex) + ">" + channelsText(table, slot.outIndex, slot.bandIndex));
    }
    QCOMPARE(filled, (std::vector<std::string>{"E21>E21", "E24-E26>E24-E26"}));
    QVERIFY(screen->holdsUnsavedWork());
    QCOMPARE(screen->settingsList()->bandMap()->map().filters.size(), 2u);

    // Opened again it shows those channels; APPLY of the same filters asks nothing.
    QTest::mouseClick(screen->bottomButton("FILL"), Qt::LeftButton);
    QTRY_VERIFY((dialog = shownChild<FillFiltersDialog>(screen, "fillDialog")) != nullptr);
    // The field shows the channels as rebuilt from the filters, not the text typed earlier: "21,
    // 24 - 26" has become "E21, E24-E26".
    QCOMPARE(dialog->channelsField("uhf")->text(), QString("E21, E24-E26"));
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
    QTRY_VERIFY(shownChild<FillFiltersDialog>(screen, "fillDialog") == nullptr);
    // The fill dialog has closed without anybody pressing YES, so APPLY went through with no
    // question.
    QVERIFY(shownChild<QDialog>(screen, "yesNoDialog") == nullptr);
  }

  // Ctrl+Z and Ctrl+Shift+Z walk the edits, RESET, LOAD and FILL one step
  // each; a new edit drops what was undone; a READ starts a new history.
  void undoAndRedoWalkTheEdits() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    QTRY_VERIFY(screen->settingsList() != nullptr);
    QApplication::setActiveWindow(navigator_.get());
    QVERIFY(QTest::qWaitForWindowActive(navigator_.get()));
    // Asks the screen for its model at each call, because a READ replaces the object and a kept
    // reference would show the old one.
    const auto attenuation = [screen] { return screen->model()->inputs.at(1).att.value; };
    const auto edit = [screen](std::int64_t value) {
      screen->model()->inputs.at(1).att.value = value;  // as a panel's editor does, then refreshes the list
      // Assigning to the field tells nobody. The refresh is what lets the screen notice the change
      // and make it a step of the history.
      screen->settingsList()->refreshSlotsList();
    };
    const auto undo = [screen] { QTest::keyClick(screen, Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [screen] { QTest::keyClick(screen, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    // Counting from this value the steps are +2 (saved), +4, RESET to 0 and LOAD to +2. Four undos
    // therefore give 0, +4, +2 and 0, and a fifth has nothing left to take back.
    const std::int64_t first = attenuation();
    const fs::path file = dir_ / "undo.txt";
    edit(first + 2);
    dialogs_->answerSave(file.string());
    screen->save();
    QTRY_VERIFY(fs::exists(file));
    edit(first + 4);
    QTest::mouseClick(screen->bottomButton("RESET"), Qt::LeftButton);
    QTRY_VERIFY(shownChild<QDialog>(screen, "yesNoDialog") != nullptr);
    QTest::mouseClick(shownChild<QDialog>(screen, "yesNoDialog")->findChild<QAbstractButton*>("yesNoYes"), Qt::LeftButton);
    QTRY_COMPARE(attenuation(), first);
    dialogs_->answerOpen(file.string());
    screen->load();
    QTRY_COMPARE(attenuation(), first + 2);

    undo();  // LOAD
    QCOMPARE(attenuation(), first);
    QTRY_VERIFY(toastText().startsWith("Undone: 1 change: UHF ATTEN"));
    undo();  // RESET
    QCOMPARE(attenuation(), first + 4);
    undo();
    QCOMPARE(attenuation(), first + 2);
    undo();
    QCOMPARE(attenuation(), first);
    undo();  // nothing before the screen opened
    QCOMPARE(attenuation(), first);
    redo();
    QCOMPARE(attenuation(), first + 2);
    QTRY_VERIFY(toastText().startsWith("Redone: 1 change: UHF ATTEN"));
    edit(first + 6);
    redo();  // the undone steps went with the new edit
    QCOMPARE(attenuation(), first + 6);

    screen->read();
    QTRY_VERIFY(!screen->linkBusy());
    // The value the unit delivered is the start of the new history, so undo must leave it alone
    // although there were edits before the READ.
    const std::int64_t read = attenuation();
    undo();
    QCOMPARE(attenuation(), read);
  }

  void lockedNfcDeviceAcceptsTheGlobalPasswordOnly() {
    // User password 321 and global password 654. The test types a wrong number first and then the
    // global one.
    peer_->setImage(deviceImage(321, 654));
    DeviceManagerScreenV2* screen = openNfcDevice();
    const auto defaults = screen->model();

    screen->read();
    QTRY_VERIFY(shownChild<PasswordReqWidget>(screen, "passwordDialog") != nullptr);
    // No button is pressed after typing: the third digit is enough for the dialog to take the
    // password.
    QTest::keyClicks(shownChild<PasswordReqWidget>(screen, "passwordDialog")->field(), "111");
    QTRY_COMPARE(alertText(screen), QString::fromStdString(t().fail_wrong_password_read));
    QTRY_VERIFY(!screen->linkBusy());
    // The pointer is unchanged, so a refused password left the model in place and not merely one
    // with the same values.
    QCOMPARE(screen->model(), defaults);
    QVERIFY(shownChild<QDialog>(screen, "progressAlert") == nullptr);
    QVERIFY(!loggedNumber("321") && !loggedNumber("654"));
    shownChild<QDialog>(screen, "alertDialog")->findChild<QAbstractButton*>("alertClose")->click();

    screen->read();
    QTRY_VERIFY(shownChild<PasswordReqWidget>(screen, "passwordDialog") != nullptr);
    QTest::keyClicks(shownChild<PasswordReqWidget>(screen, "passwordDialog")->field(), "654");
    QTRY_VERIFY(screen->model() != defaults);
    // The global password opened the unit, but the model carries the user password stored in the
    // image.
    QCOMPARE(screen->model()->info.psw_usr, std::int64_t(321));
    // Nor in any dump: 321 is the bytes 65, 1 and 654 the bytes 142, 2.
    QVERIFY2(!logged(", 65, 1, ") && !logged(", 142, 2, "), log_.c_str());
    QVERIFY(!loggedNumber("321") && !loggedNumber("654"));
  }


  // A WRITE reads the unit first: a locked one needs its password before
  // anything is sent; the image sent keeps the unit's identity, and the
  // device's answer (after its pause) and the read-back confirm it.
  void nfcWriteToALockedDeviceGoesOnAfterThePassword() {
    peer_->setImage(deviceImage(321, 654));
    peer_->answerAfterReads(3);  // a tag left on the reader: the device answers late
    DeviceManagerScreenV2* screen = openNfcDevice();
    // Computed before anything is sent, while the peer still holds the unit's original image.
    // keepUnitIdentity() then takes that unit's own bytes over into the expected result, so the
    // final comparison covers the whole memory.
    Bytes expected = screen->model()->fromDeviceToBuffer(layout_, plans_.getPlan(screen->model()->extras.plans.value));
    keepUnitIdentity(layout_, peer_->image(), expected);

    pressFloatingAction(screen, "fabWrite");
    QTRY_VERIFY(shownChild<PasswordReqWidget>(screen, "passwordDialog") != nullptr);
    QTest::keyClicks(shownChild<PasswordReqWidget>(screen, "passwordDialog")->field(), "111");
    QTRY_COMPARE(alertText(screen), QString::fromStdString(t().fail_wrong_password));
    QTRY_VERIFY(!screen->linkBusy());
    QVERIFY(shownChild<QDialog>(screen, "progressAlert") == nullptr);
    // The refusal has to come before the write and not after it, so the peer must have received
    // nothing at all.
    QVERIFY(peer_->writes().empty());
    shownChild<QDialog>(screen, "alertDialog")->findChild<QAbstractButton*>("alertClose")->click();

    pressFloatingAction(screen, "fabWrite");
    QTRY_VERIFY(shownChild<PasswordReqWidget>(screen, "passwordDialog") != nullptr);
    // Here the user password is typed, where the READ test used the global one.
    QTest::keyClicks(shownChild<PasswordReqWidget>(screen, "passwordDialog")->field(), "321");
    confirmWrite(screen);
    QTRY_VERIFY(shownChild<QDialog>(screen, "progressAlert") != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(toastText() == QString::fromStdString(t().written_verified), 10000);
    QCOMPARE(peer_->writes().size(), std::size_t(1));
    QCOMPARE(peer_->image(), expected);
    QVERIFY(shownChild<QDialog>(screen, "progressAlert") == nullptr);
    QVERIFY(alertText(screen).isEmpty());
    QVERIFY(!loggedNumber("321") && !loggedNumber("654"));
  }


  // Starts from a unit without a password and follows the new one to three places: the peer's
  // memory, the screen's model and the log, where it must not appear. One write must be enough.
  void nfcLockSetsTheNewUserPassword() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    startNfcLock(screen);
    typeNewPassword(screen, "777", "777");
    QTRY_COMPARE(toastText(), QString::fromStdString(t().written_verified));
    QCOMPARE(peer_->password(), 777);
    QCOMPARE(peer_->writes().size(), std::size_t(1));
    QVERIFY(shownChild<QDialog>(screen, "progressAlert") == nullptr);
    QCOMPARE(screen->model()->info.psw_usr, std::int64_t(777));
    QVERIFY(!loggedNumber("777"));
  }


  // A new password that is not typed the same twice, or a dialog closed with
  // Escape, changes nothing, says so, and leaves NFC READ working.
  void nfcLockCancelledLeavesTheControllerIdle() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    struct Entry {
      const char* first;
      const char* second;
      const char* says;
    };
    // A null second entry stands for leaving the dialog before the repetition. Both cases run on
    // the same screen, so the second also proves that the first left it able to start again.
    for (const Entry& entry : {Entry{"777", "778", "The two entries differ: password unchanged"},
                               Entry{"777", nullptr, "Password unchanged"}}) {
      startNfcLock(screen);
      typeNewPassword(screen, entry.first, entry.second);
      QTRY_COMPARE(toastText(), QString(entry.says));
      QTRY_VERIFY(!screen->linkBusy());
      QCOMPARE(peer_->password(), 0);
    }
    QVERIFY(peer_->writes().empty());
    // The cancelled attempts have read the unit already, so the check below looks for growth over
    // this count and not for a fixed number.
    const std::size_t reads = peer_->readCounts().size();
    pressFloatingAction(screen, "fabRead");
    QTRY_VERIFY(peer_->readCounts().size() > reads);
    QTRY_VERIFY(!screen->linkBusy());
  }

  // Through the bridge: the attached device's configuration comes back, and a
  // write hands the encoded model to the bridge's address.
  void bridgeReadsAndWritesTheAttachedDevice() {
    // The same entry serves as the bridge and as the device attached to it, so the description
    // opened on the screen also fits the image that comes back.
    constexpr int kBridgeEntry = 120;
    const OrvDeviceDsp bridged = description(kBridgeEntry);
    const cfg_version bridgedLayout = CFG_versions::getFromJsonAsset().getVersionFromName(bridged.cfgversion);
    OrvDeviceDsp changed = bridged;
    changed.outputs.at(0).att.value = changed.outputs.at(0).att.min;
    // Replaces the peer from init(), as the memory size follows this entry's own layout. Setting
    // the member alone would not do: NfcHelper is given the new peer below, before the screen
    // opens.
    peer_ = std::make_shared<ScriptedNfcPeer>(kBridgeEntry, static_cast<int>(bridgedLayout.end));
    Bytes image = changed.fromDeviceToBuffer(bridgedLayout, plans_.getPlan(changed.extras.plans.value));
    image.at(static_cast<std::size_t>(bridgedLayout.relHW)) = 12;
    image.at(static_cast<std::size_t>(bridgedLayout.relFW)) = 20;
    peer_->setImage(image);
    peer_->actAsBridge();
    peer_->setAttachedDevice(kBridgeEntry);
    NfcHelper::setService(peer_);

    DeviceManagerScreenV2* screen = open("DSP 5E BRDG", kBridgeEntry, OrvDeviceType::DSPBRDG);
    // Makes sure the default attenuation is not already the minimum. Were they equal, the READ
    // check that follows would pass without any data having arrived.
    QVERIFY(screen->model()->outputs.at(0).att.value != changed.outputs.at(0).att.value);
    pressFloatingAction(screen, "fabRead");
    QTRY_COMPARE(screen->model()->outputs.at(0).att.value, changed.outputs.at(0).att.value);
    QTRY_VERIFY(!screen->linkBusy());

    pressFloatingAction(screen, "fabWrite");
    confirmWrite(screen);
    QTRY_COMPARE(toastText(), QString::fromStdString(t().written_verified));
    QCOMPARE(peer_->writes().size(), std::size_t(1));
    const Bytes frame = peer_->writes().front();
    QCOMPARE(int(frame.at(1)), kBridgeEntry);
    QCOMPARE(Bytes(frame.begin() + 9, frame.begin() + 13), (Bytes{0x00, 0xE0, 0x07, 0x00}));  // the bridge's address
    // Strips the 16 bytes in front of the payload and the 2 behind it. What remains must equal the
    // peer's memory, so a payload of n bytes travels in a frame of n + 18.
    const Bytes sent(frame.begin() + 16, frame.end() - 2);
    QCOMPARE(sent, peer_->image());  // read back: the device behind the bridge holds it
    QCOMPARE(int(sent.at(static_cast<std::size_t>(bridgedLayout.relFW))), 20);  // its identity kept
    QVERIFY(shownChild<QDialog>(screen, "progressAlert") == nullptr);
  }

  // A tag that stops answering mid-read: CANCEL ends the operation at once,
  // says nothing was sent, and READ works again once the tag answers. A
  // CANCEL after the write went out says the unit may hold either.
  void cancelDuringAStalledExchangeEndsItAtOnce() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    peer_->stallReads(true);
    screen->read();
    QTRY_VERIFY(shownChild<WaitAlert>(screen, "progressAlert") != nullptr);
    // Long enough to see that the stalled read neither finishes nor gives up by itself, so the
    // ending checked below is the work of CANCEL.
    QTest::qWait(300);
    QVERIFY(screen->linkBusy());
    expectDrawnInItsColours(shownChild<WaitAlert>(screen, "progressAlert"));
    // Started just before the click. Less than a second may pass until the alert is up, which
    // would not hold if CANCEL waited for the stalled read to time out.
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(shownChild<WaitAlert>(screen, "progressAlert")->cancelButton(), Qt::LeftButton);
    QTRY_COMPARE(alertText(screen), QString::fromStdString(fill(t().fail_cancelled, {"DSP 5E NFC"})));
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(!screen->linkBusy());
    QVERIFY(shownChild<QDialog>(screen, "progressAlert") == nullptr);
    shownChild<QDialog>(screen, "alertDialog")->findChild<QAbstractButton*>("alertClose")->click();

    peer_->stallReads(false);
    const auto before = screen->model();
    screen->read();
    QTRY_VERIFY(screen->model() != before);
    QVERIFY(alertText(screen).isEmpty());

    // Once the write went out, CANCEL cannot say the unit was not changed.
    peer_->answerAfterReads(-1);
    screen->write();
    confirmWrite(screen);
    // Waits until the write has reached the peer. A CANCEL before that would be the first case
    // again, with its message that nothing was sent.
    QTRY_COMPARE(peer_->writes().size(), std::size_t(1));
    QTRY_VERIFY(shownChild<WaitAlert>(screen, "progressAlert") != nullptr);
    expectDrawnInItsColours(shownChild<WaitAlert>(screen, "progressAlert"));
    QTest::mouseClick(shownChild<WaitAlert>(screen, "progressAlert")->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(alertText(screen).startsWith("DSP 5E NFC did not confirm the write: it may hold the old or the new"));
    QVERIFY(!screen->linkBusy());
  }


  void anotherDeviceOnTheTagOffersToOpenIt() {
    // The tag reports id 102 while the screen was opened for 101. That must be caught before
    // anything is written, and the user is offered the other device's screen.
    peer_->answerAs(102);
    DeviceManagerScreenV2* screen = openNfcDevice();
    screen->read();
    QTRY_VERIFY(shownChild<QDialog>(screen, "wrongDeviceDialog") != nullptr);
    QVERIFY(peer_->writes().empty());
    auto* dialog = shownChild<QDialog>(screen, "wrongDeviceDialog");
    const QString text = dialog->findChild<QLabel*>("wrongDeviceText")->text();
    QVERIFY2(text.startsWith("Requested Device: \nDSP 5E NFC\n\nConnected Device: \n"), qPrintable(text));
    auto* go = dialog->findChild<QAbstractButton*>("wrongDeviceGo");
    QVERIFY(go->text().startsWith("Go to  "));
    QTest::mouseClick(go, Qt::LeftButton);
    // The old screen's pointer is only compared and not followed, since that page may be gone once
    // the new one has taken its place. The depth of 1 below shows the page was replaced, not
    // stacked.
    QTRY_VERIFY(RouteGenerator::routeNameOf(navigator_->top()) == "device_manager" &&
                qobject_cast<DeviceManagerScreen*>(navigator_->top())->screen() != screen);
    auto* next = qobject_cast<DeviceManagerScreen*>(navigator_->top())->screen();
    QCOMPARE(navigator_->depth(), 1);
    QCOMPARE(next->appBar()->title(), text.section('\n', 4));
  }

  void pdfAsksForAFolderAndReportsTheFile() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    // No folder has been queued in the fake dialog yet, which counts as the user cancelling: no
    // page is written and no message shown.
    QTest::mouseClick(screen->bottomButton("PDF"), Qt::LeftButton);  // cancelled
    QVERIFY(pdf_->pages.empty());
    QVERIFY(screen->findChild<QLabel*>("snackBar") == nullptr);

    dialogs_->answerDirectory("/tmp/reports");
    QTest::mouseClick(screen->bottomButton("PDF"), Qt::LeftButton);
    QCOMPARE(pdf_->pages.size(), std::size_t(1));
    // The folder comes from the dialog and the file name from the device's name. The writer is a
    // fake, so /tmp/reports need not exist.
    QCOMPARE(pdf_->pages[0].path, std::string("/tmp/reports/DSP 5E NFC.pdf"));
    QCOMPARE(pdf_->pages[0].line, std::string("Hello World: DSP 5E NFC"));
    auto* snack = screen->findChild<QLabel*>("snackBar");
    QVERIFY(snack != nullptr);
    QCOMPARE(snack->text(), QString("Pdf Saved"));
  }

  void reportAsksForTheDetailsThenAFolderAndRemembersOnlyTheInstaller() {
    // Set beforehand so that the form has an installer to show while the customer's fields are
    // still empty.
    ReportDetailsDialog::rememberInstaller("Old installer");
    DeviceManagerScreenV2* screen = openNfcDevice();
    QVERIFY(screen->model() != nullptr);
    const auto details = [screen] { return shownChild<ReportDetailsDialog>(screen, "reportDetailsDialog"); };
    const auto choice = [screen] { return shownChild<QDialog>(screen, "choiceDialog"); };
    // The screen has not read a unit, so REPORT first asks whether to write the settings. This
    // goes past that question and ends with the details form open.
    const auto reportAnyway = [&] {
      QTest::mouseClick(screen->bottomButton("REPORT"), Qt::LeftButton);
      QTRY_VERIFY(choice() != nullptr);
      QCOMPARE(choice()->findChild<QLabel*>("choiceText")->text(),
               QString("These settings are not on the unit yet. Write them first?"));
      QTest::mouseClick(choice()->findChild<QAbstractButton*>("choice1"), Qt::LeftButton);  // REPORT ANYWAY
      QTRY_VERIFY(details() != nullptr);
    };

    // CANCEL on the question: nothing else is asked.
    QTest::mouseClick(screen->bottomButton("REPORT"), Qt::LeftButton);
    QTRY_VERIFY(choice() != nullptr);
    QTest::mouseClick(choice()->findChild<QAbstractButton*>("choice2"), Qt::LeftButton);
    QTRY_VERIFY(choice() == nullptr);
    QVERIFY(details() == nullptr);

    // The form: the installer remembered, the customer's fields empty.
    reportAnyway();
    QCOMPARE(details()->siteField()->text(), QString());
    QCOMPARE(details()->customerField()->text(), QString());
    QCOMPARE(details()->installerField()->text(), QString("Old installer"));
    QTest::mouseClick(details()->findChild<QAbstractButton*>("reportCancel"), Qt::LeftButton);
    QTRY_VERIFY(details() == nullptr);
    // Gives a folder dialog that might be opened late the time to show up before the check that
    // none was asked for.
    QTest::qWait(20);
    QVERIFY(dialogs_->calls().empty());

    dialogs_->answerDirectory(dir_.string());
    reportAnyway();
    details()->siteField()->setText("Roof 7");
    details()->customerField()->setText("Aurora");
    QTest::mouseClick(details()->findChild<QAbstractButton*>("reportOk"), Qt::LeftButton);
    QTRY_VERIFY(toastText().startsWith("Report saved to "));
    // What follows the fixed prefix is the path of the saved file, kept to check later that the
    // second report did not overwrite it.
    const QString first = toastText().mid(int(std::strlen("Report saved to ")));
    QVERIFY(fs::exists(first.toStdString()));
    QCOMPARE(dialogs_->calls().at(0).kind, std::string("directory"));
    QVERIFY2(pdfText(first.toStdString()).contains("Planned settings: not read from the unit"), qPrintable(first));
    QCOMPARE(ReportDetailsDialog::rememberedInstaller(), std::string("Old installer"));

    // A second report the same minute keeps the first: the details typed here come back.
    dialogs_->answerDirectory(dir_.string());
    reportAnyway();
    QCOMPARE(details()->siteField()->text(), QString("Roof 7"));
    QTest::mouseClick(details()->findChild<QAbstractButton*>("reportOk"), Qt::LeftButton);
    const auto reports = [this] {
      int count = 0;
      // The comparison adds 0 or 1 for a file. The count covers the whole shared folder, so a PDF
      // written there by an earlier test would upset the expected 2.
      for (const auto& entry : fs::directory_iterator(dir_)) count += entry.path().extension() == ".pdf";
      return count;
    };
    QTRY_COMPARE(reports(), 2);
    QVERIFY(fs::exists(first.toStdString()));

    // Another device manager: the customer's details are gone.
    DeviceManagerScreenV2* next = openNfcDevice();
    QTest::mouseClick(next->bottomButton("REPORT"), Qt::LeftButton);
    QTRY_VERIFY(shownChild<QDialog>(next, "choiceDialog") != nullptr);
    QTest::mouseClick(shownChild<QDialog>(next, "choiceDialog")->findChild<QAbstractButton*>("choice1"), Qt::LeftButton);
    QTRY_VERIFY(shownChild<ReportDetailsDialog>(next, "reportDetailsDialog") != nullptr);
    QCOMPARE(shownChild<ReportDetailsDialog>(next, "reportDetailsDialog")->siteField()->text(), QString());
    QTest::mouseClick(shownChild<ReportDetailsDialog>(next, "reportDetailsDialog")->findChild<QAbstractButton*>("reportCancel"),
                      Qt::LeftButton);

    // A folder that cannot take it: the reason and what to do, and no file.
    const fs::path missing = dir_ / "gone";
    dialogs_->answerDirectory(missing.string());
    reportAnyway();
    QTest::mouseClick(details()->findChild<QAbstractButton*>("reportOk"), Qt::LeftButton);
    QTRY_VERIFY(alertText(screen).contains("REPORT again"));
    QVERIFY(alertText(screen).startsWith(QString::fromStdString(missing.string())));
    QVERIFY(!fs::exists(missing));
  }

  void manualOpensTheLinkOrSaysThereIsNone() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    // The launch is recorded but reported as failed, which leads to the dialog that shows the
    // address for copying.
    launcher_->answer = false;
    QTest::mouseClick(screen->manualButton(), Qt::LeftButton);
    QCOMPARE(launcher_->uris, std::vector<std::string>{description().link2manual});
    QVERIFY(logged("link2manual is null"));
    // No browser: the address is shown, to be copied.
    auto* shown = shownChild<QDialog>(screen, "addressDialog");
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->findChild<QLineEdit*>("addressField")->text(), QString::fromStdString(description().link2manual));
    QTest::mouseClick(shown->findChild<QAbstractButton*>("addressCopy"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(description().link2manual));
    QTest::mouseClick(shown->findChild<QAbstractButton*>("addressClose"), Qt::LeftButton);

    nlohmann::ordered_json withoutManual = description().toJson();
    withoutManual["link2manual"] = "";
    auto store = std::make_shared<FakeDmAssetStore>();
    // The replacement is filed under devs/dummy/, where the screen of this flavour looks, and not
    // under the path description() uses. It must be in place before the second screen is opened.
    store->set("assets/configs/devs/dummy/" + std::to_string(kDeviceId) + ".json", withoutManual.dump());
    setAssetStore(store);
    DeviceManagerScreenV2* other = openNfcDevice();
    QTest::mouseClick(other->manualButton(), Qt::LeftButton);
    QCOMPARE(toastText(), QString("No Manual Available"));
    // Still the one launch from the first screen: without a link the launcher is not called at
    // all.
    QCOMPARE(launcher_->uris.size(), std::size_t(1));
    // cleanup() does not reset the asset store, so it is done here; otherwise later tests would
    // load their descriptions from the fake.
    setAssetStore(nullptr);
  }

  void undecodableFileLeavesTheShownConfiguration() {
    DeviceManagerScreenV2* screen = openNfcDevice();
    const auto shown = screen->model();
    const fs::path file = dir_ / "short.txt";
    // 200 bytes against the 577 this model needs. The length alone rules the file out, and both
    // numbers have to appear in the message.
    std::ofstream(file, std::ios::binary) << std::string(200, '\x01');
    dialogs_->answerOpen(file.string());
    QTest::mouseClick(screen->bottomButton("LOAD"), Qt::LeftButton);
    QTRY_COMPARE(alertText(screen), QString::fromStdString(file.string()) +
                                        " was not loaded:\nthe file has 200 bytes, a configuration of this model has 577");
    // The same model object, so the refused file did not even cause a rebuild with equal values.
    QCOMPARE(screen->model(), shown);
    QVERIFY(screen->settingsList() != nullptr);
  }

  void unavailableNfcSaysSoUntilAReaderIsPluggedIn() {
    peer_->setAvailable(false);
    DeviceManagerScreenV2* screen = openNfcDevice();
    QTRY_VERIFY(std::holds_alternative<NfcState_NotAvailable>(screen->nfcState()));
    QTRY_COMPARE(alertText(screen), QString("Device doesn't have NFC"));
    shownChild<QDialog>(screen, "alertDialog")->findChild<QAbstractButton*>("alertClose")->click();
    // The first alert has to be gone before read() is called, or the next check could be satisfied
    // by the old one.
    QTRY_VERIFY(shownChild<QDialog>(screen, "alertDialog") == nullptr);
    screen->read();
    QCOMPARE(alertText(screen), QString("Device doesn't have NFC"));
    // A READ without a reader has to stop at the alert and must not reach the peer.
    QVERIFY(peer_->readCounts().empty());
    shownChild<QDialog>(screen, "alertDialog")->findChild<QAbstractButton*>("alertClose")->click();
    QTRY_VERIFY(shownChild<QDialog>(screen, "alertDialog") == nullptr);

    peer_->setAvailable(true);
    // The screen notices the reader by itself, without being opened again, and the READ below
    // proves that it really works.
    QTRY_VERIFY(std::holds_alternative<NfcState_Idle>(screen->nfcState()));
    const auto before = screen->model();
    screen->read();
    QTRY_VERIFY(screen->model() != before);
  }

  void qtPdfWriterWritesOneA4PageAndReplacesTheFile() {
    const fs::path file = dir_ / "DSP 5E NFC.pdf";
    // An old file far larger than the new page. If it were overwritten without being cut, the size
    // check would find its tail.
    std::ofstream(file) << std::string(100000, 'x');
    QtPdfWriter writer;
    QVERIFY(writer.writeSingleLinePage(file.string(), "Hello World: DSP 5E NFC"));
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QVERIFY(content.rfind("%PDF", 0) == 0);
    QVERIFY(content.size() < 100000);
    // A4 is 210 mm wide, which is 210 / 25.4 * 72, about 595 points. Laid out in landscape the
    // first number would be 842.
    QVERIFY2(content.find("/MediaBox [0 0 595") != std::string::npos, "A4 portrait");
    std::size_t pages = 0;
    // The line break in the pattern matters: without it "/Type /Pages", the node that holds the
    // page list, would be counted as a page too.
    for (std::size_t at = content.find("/Type /Page\n"); at != std::string::npos; at = content.find("/Type /Page\n", at + 1)) ++pages;
    QCOMPARE(pages, std::size_t(1));
    // The writer does not create folders: a missing one gives false, which the caller can report.
    QVERIFY(!writer.writeSingleLinePage((dir_ / "missing" / "x.pdf").string(), "line"));
  }
};

// Supplies main() with a QApplication and runs the private slots in the order they are declared.
// The moc output is included below because the Q_OBJECT class is defined in a source file and not
// in a header.
QTEST_MAIN(DeviceManagerScreenTest)
#include "device_manager_screen_test.moc"
