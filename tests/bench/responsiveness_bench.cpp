// How the window behaves while a USB READ runs: the real device manager
// screen for model 210 against the emulated amplifier, a 10 ms timer on the
// UI thread recording the gaps between its ticks, and READ pressed once with
// a device that answers and once with one that stops answering in the middle
// of the exchange (no answer at transfer K of the 22), several times each.
// Prints the longest gap (the aim is under 50 ms) and how long each READ took.
// Run under umockdev-wrapper (tools/bench-responsiveness).
//
//   responsiveness_bench [RUNS [K]]

// Core headers first: the model's members must not meet Qt's macros.
#include "models/orv_device_dsp.h"
#include "screen/devices_browser/bloc_devices_browser.h"
#include "utils/cfg_versions.h"
#include "utils/channel_plans.h"
#include "utils/usb_utils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "emulated_amplifier.h"
#include "global_var.h"
#include "navigator.h"
#include "screen/device_manager/device_manager_screen.h"
#include "utils/debug_console.h"

namespace {

constexpr int kProductId = 210;  // "DSP 5E USB"
constexpr int kReadTransfers = 22;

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

// The model's default configuration as the amplifier would hold it.
EmulatedAmplifier::Memory defaultMemory() {
  OrvDeviceDsp model = *OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(kProductId) + ".json");
  const CFG_versions layouts = CFG_versions::getFromJsonAsset();
  const Channel_Plans plans = Channel_Plans::getFromJsonAsset();
  const cfg_version layout = layouts.getVersionFromName(model.cfgversion);
  const auto image = model.fromDeviceToBuffer(layout, plans.getPlan(model.extras.plans.value));
  EmulatedAmplifier::Memory memory{};
  std::copy_n(image.begin(), std::min(image.size(), memory.size()), memory.begin());
  return memory;
}

// What the READ said: the alert it left open (closed here), else the toast.
QString shownMessage(QWidget* window) {
  for (auto* alert : window->findChildren<QDialog*>("alertDialog")) {
    if (!alert->isVisible()) continue;
    const QString text = alert->findChild<QLabel*>("alertText")->text();
    alert->accept();
    return text;
  }
  for (auto* frame : window->findChildren<QWidget*>("toast")) {
    if (auto* label = frame->findChild<QLabel*>("toastText")) return label->text();
  }
  return {};
}

struct Measure {
  bool finished = false;
  double readMs = 0;
  double longestGapMs = 0;  // from pressing READ to 300 ms after it ended
  double idleGapMs = 0;     // the 200 ms before pressing, for comparison
  int gapsOver50 = 0;
  QString toast;
};

// Presses READ with a 10 ms ticker running and waits until the READ ends.
Measure pressRead(DeviceManagerScreenV2* screen, QWidget* window) {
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
    result.readMs = ms(Clock::now() - pressedAt);
    done.quit();
  });
  ticker.start();
  last = Clock::now();
  spin(200);
  pressed = true;
  pressedAt = Clock::now();
  screen->bottomButton("READ")->click();
  if (!result.finished) {
    QTimer::singleShot(15000, &done, &QEventLoop::quit);  // a READ that never ends is reported, not waited for
    done.exec();
  }
  spin(300);  // the reloaded settings list and the toast paint after the READ
  ticker.stop();
  QObject::disconnect(connection);

  result.toast = shownMessage(window);
  result.idleGapMs = idle.empty() ? 0 : *std::max_element(idle.begin(), idle.end());
  result.longestGapMs = busy.empty() ? 0 : *std::max_element(busy.begin(), busy.end());
  result.gapsOver50 = static_cast<int>(std::count_if(busy.begin(), busy.end(), [](double g) { return g >= 50; }));
  return result;
}

struct Scenario {
  const char* title;
  int faultAt;  // 0: the device answers every transfer
  const char* expectedToast;
  std::vector<Measure> runs;
};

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

  FlavorDefaults = OrvUsbDefaults();
  EmulatedAmplifier amplifier(kProductId);
  OrvUsbInitialize();
  if (!waitForEnumeration()) {
    std::fprintf(stderr, "the emulated amplifier was not enumerated (run under umockdev-wrapper)\n");
    return 1;
  }
  amplifier.setMemory(defaultMemory());
  // As the devices browser does when it shows its USB tab.
  OrvDeviceCategory usb{"DSP USB", {std::make_shared<OrvDevice>("DSP 5E USB", kProductId, OrvDeviceType::DSPUSB)}};
  DevicesBrowserBloc::registerUsbCategory(usb);

  Navigator navigator;
  navigator.resize(1024, 720);
  navigator.show();
  if (!QTest::qWaitForWindowExposed(&navigator)) {
    std::fprintf(stderr, "the window was never shown\n");
    return 1;
  }
  RouteArguments arguments;
  arguments.customValues = FlavorDefaults;
  arguments.device = std::make_shared<OrvDevice>("DSP 5E USB", kProductId, OrvDeviceType::DSPUSB);
  auto* page = qobject_cast<DeviceManagerScreen*>(navigator.pushNamed(Routes::deviceManager, arguments));
  if (page == nullptr || page->screen()->bottomButton("READ") == nullptr) {
    std::fprintf(stderr, "no device manager screen with a READ button\n");
    return 1;
  }
  DeviceManagerScreenV2* screen = page->screen();
  spin(500);

  std::vector<Scenario> scenarios{
      {"device answers", 0, "OP FINISHED", {}},
      {"no answer at transfer K", faultAt,
       "DSP 5E USB stopped answering. Check the cable, unplug the unit and plug it in again, then READ again.", {}}};
  for (int i = 0; i < runs; ++i) {
    for (int j = 0; j < 2; ++j) {
      Scenario& scenario = scenarios[static_cast<std::size_t>((i + j) % 2)];
      amplifier.clearFaults();
      if (scenario.faultAt > 0) amplifier.failAt(scenario.faultAt, EmulatedAmplifier::Fault::noAnswer);
      scenario.runs.push_back(pressRead(screen, &navigator));
      amplifier.clearFaults();
      spin(100);
    }
  }
  setLogSink({});

  bool allAsExpected = true;
  std::printf("READ of model %d, %d runs each, K = %d of %d transfers; 10 ms ticker on the UI thread\n", kProductId,
              runs, faultAt, kReadTransfers);
  for (const Scenario& scenario : scenarios) {
    std::vector<double> gaps;
    std::vector<double> reads;
    std::vector<double> idle;
    double worst = 0;
    int over = 0;
    int unexpected = 0;
    for (const Measure& m : scenario.runs) {
      gaps.push_back(m.longestGapMs);
      reads.push_back(m.readMs);
      idle.push_back(m.idleGapMs);
      worst = std::max(worst, m.longestGapMs);
      over += m.gapsOver50;
      if (!m.finished || m.toast != scenario.expectedToast) {
        ++unexpected;
        std::printf("  unexpected outcome: %s, toast \"%s\"\n", m.finished ? "finished" : "READ never ended",
                    qPrintable(m.toast));
      }
    }
    allAsExpected = allAsExpected && unexpected == 0;
    std::printf("%s (toast \"%s\"):\n", scenario.title, scenario.expectedToast);
    std::printf("  READ took          median %8.1f ms\n", median(reads));
    std::printf("  longest tick gap   median %8.1f ms, worst %6.1f ms (aim < 50 ms); %d gaps >= 50 ms\n",
                median(gaps), worst, over);
    std::printf("  idle longest gap   median %8.1f ms (200 ms before pressing READ)\n", median(idle));
  }
  return allAsExpected ? 0 : 1;
}
