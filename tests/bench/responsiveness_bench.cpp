// How the window behaves while the device manager works: the real screen for
// model 210 against the emulated amplifier, a 10 ms timer on the UI thread
// recording the gaps between its ticks, and READ, WRITE, RESET and LOAD each
// pressed several times; READ and WRITE also with a device that stops
// answering (READ at transfer K of its 22, WRITE at its final acknowledgement);
// then the screen of the NFC model 101 with its tag on the reader (a scripted
// tag that answers a write only after being read four more times): READ,
// WRITE, and a READ whose tag stalls and is CANCELed after 2 s; a site's
// channel list typed into FILL; and HISTORY opened, each kept configuration
// chosen in turn.
// Prints, per operation, the median and worst longest gap (aim: 17 ms, one
// frame at 60 Hz, at the median; 33 ms at worst) and how long it took, and
// how long opening the screen held the window.
// Run under umockdev-wrapper (tools/bench-responsiveness).
//
//   responsiveness_bench [RUNS [K]]

#include "models/orv_device_dsp.h"
#include "screen/devices_browser/bloc_devices_browser.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/usb_utils.h"

namespace {

constexpr int kProductId = 210;  // "DSP 5E USB"

// The amplifier holds a configuration other than the defaults, so READ, RESET
// and LOAD all change what the settings list shows: eight filters on, the
// output attenuation at its least.
std::vector<std::uint8_t> unitImage() {
  OrvDeviceDsp model = *OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(kProductId) + ".json");
  const CFG_versions layouts = CFG_versions::getFromJsonAsset();
  const Channel_Plans plans = Channel_Plans::getFromJsonAsset();
  for (std::size_t i = 0; i < 8; ++i) {
    model.slots.at(i).enable = true;
    model.slots.at(i).inNum = 1;  // UHF: the channels below are UHF channels
    model.slots.at(i).inIndex = static_cast<std::int64_t>(24 + 4 * i);
    model.slots.at(i).outIndex = static_cast<std::int64_t>(24 + 4 * i);
  }
  model.outputs.at(0).att.value = model.outputs.at(0).att.min;
  const cfg_version layout = layouts.getVersionFromName(model.cfgversion);
  return model.fromDeviceToBuffer(layout, plans.getPlan(model.extras.plans.value));
}

}  // namespace

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "emulated_amplifier.h"
#include "fake_dm_ports.h"
#include "app.h"
#include "global_var.h"
#include "navigator.h"
#include "platform/qt_file_dialogs.h"
#include "widgets/dsp_widgets/fill_filters_dialog.h"
#include "screen/device_manager/unit_history_dialog.h"
#include "screen/device_manager/managers/dsp_device_manager_new.h"
#include "widgets/nfc_widgets/wait_alert.h"
#include "screen/device_manager/device_manager_screen.h"
#include "scripted_nfc_peer.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"

namespace {

constexpr int kReadTransfers = 22;
constexpr int kWriteFinalAck = 23;  // transfers count afresh at each open of the device

using Clock = std::chrono::steady_clock;

double ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

double median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void spin(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

bool waitForEnumeration() {
  for (int i = 0; i < 300; ++i) {
    orvUsbEnumerate();
    if (orvUsbCheckIfAttachedFromPidVid(kProductId)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

EmulatedAmplifier::Memory asMemory(const std::vector<std::uint8_t>& image) {
  EmulatedAmplifier::Memory memory{};
  std::copy_n(image.begin(), std::min(image.size(), memory.size()), memory.begin());
  return memory;
}

QDialog* shownDialog(QWidget* window, const char* name) {
  for (auto* dialog : window->findChildren<QDialog*>(name)) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// What the operation said: the alert it left open (closed here), else the toast.
QString shownMessage(QWidget* window) {
  if (QDialog* alert = shownDialog(window, "alertDialog")) {
    const QString text = alert->findChild<QLabel*>("alertText")->text();
    alert->accept();
    return text;
  }
  for (auto* frame : window->findChildren<QWidget*>("toast")) {
    if (auto* label = frame->findChild<QLabel*>("toastText")) return label->text();
  }
  return {};
}

// Presses YES on WRITE's question of its changes once it has shown.
class WriteConfirmer : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == "yesNoDialog") {
      auto* question = static_cast<QWidget*>(watched);
      if (question->findChild<QLabel*>("yesNoText")->text().startsWith("Write to ")) {
        QTimer::singleShot(0, question, [question] { question->findChild<QAbstractButton*>("yesNoYes")->click(); });
      }
    }
    return false;
  }
};

struct Measure {
  bool finished = false;
  double tookMs = 0;
  double longestGapMs = 0;  // from the press to 300 ms after the operation ended
  double idleGapMs = 0;     // the 200 ms before pressing, for comparison
  QString message;
};

struct Operation {
  const char* title;
  std::function<void()> before;  // faults, dialogs' answers: not measured
  std::function<void()> press;   // what the installer does, measured from here
  bool overLink;                 // ends with linkOperationFinished, else when press returns
  QString expected;              // the message's start; empty: not checked
  std::vector<Measure> runs;
};

// Presses with a 10 ms ticker running and waits until the operation ends.
Measure measure(Operation& operation, DeviceManagerScreenV2* screen, QWidget* window) {
  Measure result;
  std::vector<double> idle;
  std::vector<double> busy;
  bool pressed = false;
  Clock::time_point last = Clock::now();
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    (pressed ? busy : idle).push_back(ms(now - last));
    last = now;
  });
  QEventLoop done;
  Clock::time_point pressedAt;
  const auto connection = QObject::connect(screen, &DeviceManagerScreenV2::linkOperationFinished, [&] {
    result.finished = true;
    result.tookMs = ms(Clock::now() - pressedAt);
    done.quit();
  });
  operation.before();
  ticker.start();
  last = Clock::now();
  spin(200);
  pressed = true;
  pressedAt = Clock::now();
  operation.press();
  if (!operation.overLink) {
    result.finished = true;
    result.tookMs = ms(Clock::now() - pressedAt);
  } else if (!result.finished) {
    QTimer::singleShot(15000, &done, &QEventLoop::quit);  // one that never ends is reported, not waited for
    done.exec();
  }
  spin(300);  // the updated settings list and the message paint after the operation
  ticker.stop();
  QObject::disconnect(connection);

  result.message = shownMessage(window);
  result.idleGapMs = idle.empty() ? 0 : *std::max_element(idle.begin(), idle.end());
  result.longestGapMs = busy.empty() ? 0 : *std::max_element(busy.begin(), busy.end());
  return result;
}

bool report(const Operation& operation) {
  std::vector<double> gaps;
  std::vector<double> took;
  std::vector<double> idle;
  int unexpected = 0;
  for (const Measure& m : operation.runs) {
    gaps.push_back(m.longestGapMs);
    took.push_back(m.tookMs);
    idle.push_back(m.idleGapMs);
    if (!m.finished || !m.message.startsWith(operation.expected)) {
      ++unexpected;
      std::printf("  unexpected outcome: %s, message \"%s\"\n", m.finished ? "finished" : "never ended",
                  qPrintable(m.message));
    }
  }
  std::printf("%-28s took %7.1f ms   longest gap median %5.1f ms, worst %5.1f ms   (idle %4.1f ms)\n",
              operation.title, median(took), median(gaps), *std::max_element(gaps.begin(), gaps.end()),
              median(idle));
  return unexpected == 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int faultAt = argc > 2 ? std::atoi(argv[2]) : 12;
  if (faultAt < 1 || faultAt > kReadTransfers) {
    std::fprintf(stderr, "K must lie between 1 and %d\n", kReadTransfers);
    return 2;
  }
  // The log goes on as in the application, but to stderr so stdout carries the figures.
  setLogSink([](const std::string& line) { std::fputs(line.c_str(), stderr); });

  // The units' history of the writes measured here stays out of the user's data folder.
  const std::filesystem::path data = std::filesystem::temp_directory_path() / ("responsiveness_bench_" + std::to_string(::getpid()));
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  FlavorDefaults = OrvUsbDefaults();
  EmulatedAmplifier amplifier(kProductId);
  OrvUsbInitialize();
  if (!waitForEnumeration()) {
    std::fprintf(stderr, "the emulated amplifier was not enumerated (run under umockdev-wrapper)\n");
    return 1;
  }
  amplifier.setMemory(asMemory(unitImage()));
  // As the devices browser does when it shows its USB tab.
  OrvDeviceCategory usb{"DSP USB", {std::make_shared<OrvDevice>("DSP 5E USB", kProductId, OrvDeviceType::DSPUSB)}};
  DevicesBrowserBloc::registerUsbCategory(usb);
  auto dialogs = std::make_shared<FakeDmFileDialogs>();
  setFileDialogs(dialogs);

  // The application's window, theme and style sheet, as an installer has them.
  App app(FlavorDefaults);
  app.show();
  Navigator& navigator = *app.navigator();
  if (!QTest::qWaitForWindowExposed(&app)) {
    std::fprintf(stderr, "the window was never shown\n");
    return 1;
  }
  RouteArguments arguments;
  arguments.customValues = FlavorDefaults;
  arguments.device = std::make_shared<OrvDevice>("DSP 5E USB", kProductId, OrvDeviceType::DSPUSB);
  // A tap on the device's card: the screen is built and its first layout
  // done before the window answers again.
  QElapsedTimer opening;
  opening.start();
  auto* page = qobject_cast<DeviceManagerScreen*>(navigator.pushNamed(Routes::deviceManager, arguments));
  QApplication::processEvents();
  const double openingMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;
  if (page == nullptr || page->screen()->bottomButton("READ") == nullptr) {
    std::fprintf(stderr, "no device manager screen with a READ button\n");
    return 1;
  }
  DeviceManagerScreenV2* screen = page->screen();
  spin(500);

  // The unit's configuration as a file for LOAD.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "responsiveness_bench.txt";
  {
    QEventLoop read;
    QObject::connect(screen, &DeviceManagerScreenV2::linkOperationFinished, &read, &QEventLoop::quit);
    screen->bottomButton("READ")->click();
    read.exec();
    shownMessage(&app);
    dialogs->answerSave(file.string());
    screen->bottomButton("SAVE")->click();
    spin(300);
  }

  // WRITE asks what will change once the unit is read: answered YES as soon
  // as it shows, as an installer would. Told by its Show event, not polled: a
  // timer searching the window would itself hold the UI thread.
  WriteConfirmer confirmer;
  application.installEventFilter(&confirmer);
  const auto click = [screen](const char* label) { return [screen, label] { screen->bottomButton(label)->click(); }; };
  const auto noFault = [&amplifier] { amplifier.clearFaults(); };
  const QString stopped("DSP 5E USB stopped answering.");
  // FILL: a site's list typed a key every 30 ms, the proposal following each key.
  const auto typeInFill = [&] {
    auto* dialog = screen->findChild<FillFiltersDialog*>("fillDialog");
    QLineEdit* uhf = dialog != nullptr ? dialog->channelsField("UHF") : nullptr;
    if (uhf == nullptr) return;
    for (const QChar key : QString("21, 24-26, 33, 41, 44-46, 52, 60-63")) {
      QTest::keyClick(uhf, key.toLatin1());
      spin(30);
    }
    dialog->reject();
  };
  // HISTORY: opened (it builds a settings list of its own, a panel per turn
  // of the event loop), then each kept configuration chosen in turn, a choice
  // every 30 ms.
  // The one on screen: closed ones wait for a deletion the bench's nested loops never run.
  const auto shownHistory = [screen]() -> UnitHistoryDialog* {
    for (auto* dialog : screen->findChildren<UnitHistoryDialog*>("historyDialog")) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  };
  // Until its preview holds every panel the screen's list holds.
  const auto openHistory = [&] {
    screen->history();
    UnitHistoryDialog* dialog = shownHistory();
    if (dialog == nullptr) return;
    QElapsedTimer patience;
    patience.start();
    while (dialog->preview()->elementWidgets().size() < screen->settingsList()->elementWidgets().size() &&
           patience.elapsed() < 5000) {
      spin(1);
    }
  };
  const auto chooseInHistory = [&] {
    UnitHistoryDialog* dialog = shownHistory();
    if (dialog == nullptr) {
      std::printf("  HISTORY did not open\n");
      return;
    }
    for (int row = 0; row < std::min(dialog->list()->count(), 8); ++row) {
      dialog->list()->setCurrentRow(row);
      spin(30);
    }
    dialog->reject();
  };
  enum { read, write, reset, load, readStalled, writeStalled, fillTyping, historyOpening, historyChoosing };
  std::vector<Operation> operations{
      {"READ", noFault, click("READ"), true, "OP FINISHED", {}},
      {"WRITE (and verify)", noFault, click("WRITE"), true, "Written and verified", {}},
      {"RESET", [&] { click("RESET")(); }, [&] { shownDialog(&app, "yesNoDialog")->findChild<QAbstractButton*>("yesNoYes")->click(); }, false, {}, {}},
      {"LOAD", [&] { dialogs->answerOpen(file.string()); }, click("LOAD"), false, "Configuration loaded from", {}},
      {"READ, no answer at K",
       [&] {
         amplifier.clearFaults();
         amplifier.failAt(faultAt, EmulatedAmplifier::Fault::noAnswer);
       },
       click("READ"), true, stopped, {}},
      {"WRITE, no final ack",
       [&] {
         amplifier.clearFaults();
         amplifier.failAt(kWriteFinalAck, EmulatedAmplifier::Fault::noAnswer);
       },
       click("WRITE"), true, "DSP 5E USB did not confirm the write:", {}},
      {"FILL, typing 35 keys", [&] { click("FILL")(); }, typeInFill, false, {}, {}},
      {"HISTORY, opening", [] {}, openHistory, false, {}, {}},
      {"HISTORY, choosing 8", [] {}, chooseInHistory, false, {}, {}},
  };
  // Each step changes what the list shows: defaults, the unit's, the file's, the unit's again.
  const int cycle[] = {reset, read, write, readStalled, writeStalled, reset, load, fillTyping, historyOpening, historyChoosing};
  for (int i = 0; i < runs; ++i) {
    for (int index : cycle) {
      Operation& operation = operations[static_cast<std::size_t>(index)];
      // Toasts sit on the application's window, dialogs on the screen: look through the whole window.
      operation.runs.push_back(measure(operation, screen, &app));
      amplifier.clearFaults();
      amplifier.setMemory(asMemory(unitImage()));  // a write stopped midway may have left part of it
      spin(100);
    }
  }

  // The NFC model: its tag left on the reader, the device answering late.
  constexpr int kNfcDeviceId = 101;
  auto tag = std::make_shared<ScriptedNfcPeer>(kNfcDeviceId, 576);
  {
    OrvDeviceDsp model = *OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(kNfcDeviceId) + ".json");
    model.info.hw = 12;
    model.info.fw = 20;
    const cfg_version layout = CFG_versions::getFromJsonAsset().getVersionFromName(model.cfgversion);
    tag->setImage(model.fromDeviceToBuffer(layout, Channel_Plans::getFromJsonAsset().getPlan(0)));
    tag->answerAfterReads(4);
  }
  NfcHelper::setService(tag);
  arguments.device = std::make_shared<OrvDevice>("DSP 5E NFC", kNfcDeviceId, OrvDeviceType::DSPNFC);
  auto* nfcPage = qobject_cast<DeviceManagerScreen*>(navigator.pushNamed(Routes::deviceManager, arguments));
  DeviceManagerScreenV2* nfcScreen = nfcPage != nullptr ? nfcPage->screen() : nullptr;
  if (nfcScreen == nullptr || nfcScreen->bottomButton("READ") == nullptr) {
    std::fprintf(stderr, "no NFC device manager screen with a READ button\n");
    return 1;
  }
  spin(500);
  const auto nfcClick = [nfcScreen](const char* label) {
    return [nfcScreen, label] { nfcScreen->bottomButton(label)->click(); };
  };
  const auto tagAnswers = [&tag] { tag->stallReads(false); };
  std::vector<Operation> nfcOperations{
      {"NFC READ", tagAnswers, nfcClick("READ"), true, "OP FINISHED", {}},
      {"NFC WRITE (and verify)", tagAnswers, nfcClick("WRITE"), true, "Written and verified", {}},
      {"NFC READ, stalls, CANCEL 2s",
       [&tag] { tag->stallReads(true); },
       [&] {
         nfcClick("READ")();
         QTimer::singleShot(2000, nfcScreen, [nfcScreen] {
           if (auto* wait = nfcScreen->findChild<WaitAlert*>("progressAlert")) wait->cancelButton()->click();
         });
       },
       true, "Canceled: nothing was sent", {}},
  };
  for (int i = 0; i < runs; ++i) {
    for (Operation& operation : nfcOperations) {
      operation.runs.push_back(measure(operation, nfcScreen, &app));
      tag->stallReads(false);
      spin(300);  // a canceled exchange's worker ends once the tag answers again
    }
  }
  NfcHelper::setService(nullptr);

  setLogSink({});
  setFileDialogs(nullptr);
  std::filesystem::remove(file);
  std::filesystem::remove_all(data);

  std::printf("Model %d, %d runs each (RESET twice per run), K = %d of %d; 10 ms ticker on the UI thread\n",
              kProductId, runs, faultAt, kReadTransfers);
  std::printf("aim: longest gap median <= 17 ms, worst <= 33 ms\n");
  std::printf("%-28s took %7.1f ms   (once, holding the window)\n", "opening the device manager", openingMs);
  bool allAsExpected = true;
  for (const Operation& operation : operations) allAsExpected = report(operation) && allAsExpected;
  std::printf("NFC model %d, tag on the reader, the device answering a write after 4 more reads\n", kNfcDeviceId);
  for (const Operation& operation : nfcOperations) allAsExpected = report(operation) && allAsExpected;
  return allAsExpected ? 0 : 1;
}
