// The application's start-up, step by step as the orvusb entry point takes
// them without command-line options (locale, flavour, USB link, reader-less
// NFC service, App, show), until the devices browser paints its category
// tabs; then it quits. Each step's time and the peak memory at that moment go
// to the runner of tools/bench-startup.

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QTabWidget>
#include <QTimer>
#include <memory>

#include "app.h"
#include "bench_report.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "platform/app_version.h"
#include "platform/app_services.h"
#include "platform/nfc_service_choice.h"
#include "platform/usb_worker.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"
#include "utils/usb_utils.h"

namespace {

// Waits for the first paint of the devices browser's category tabs (or of
// anything inside them): the catalogue is then on screen.
class CatalogueShown : public QObject {
 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (done_ || event->type() != QEvent::Paint) return false;
    auto* widget = qobject_cast<QWidget*>(object);
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
      if (w->objectName() == "categoryTabs") {
        done_ = true;
        // Once the whole first frame is painted and shown: its time and the
        // peak memory (what follows at once, such as the window icon, counts).
        QTimer::singleShot(0, qApp, [] {
          bench::step("loaded");
          bench::report("peak_kb " + std::to_string(bench::peakResidentKb()));
          QCoreApplication::quit();
        });
        break;
      }
    }
    return false;
  }

 private:
  bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  bench::step("main");
  QApplication application(argc, argv);
  QApplication::setApplicationName("orvusb");
  QApplication::setApplicationVersion(applicationVersion());
  bench::step("qapplication");

  LocaleSettings::useDeviceLocale(QLocale::system().name().toStdString());
  FlavorDefaults = OrvUsbDefaults();
  logSuccess(t().hello("main ORV USB"), "main ORV USB");
  bench::step("locale_flavour");

  OrvUsbInitialize();
  bench::step("usb_initialize");

  NfcHelper::setService(chooseNfcTagService(uiScheduler()));
  bench::step("nfc_service");

  CatalogueShown watcher;
  application.installEventFilter(&watcher);
  App app(FlavorDefaults);
  bench::step("app_constructed");
  app.show();
  bench::step("shown");
  const int status = application.exec();
  usbWorker().finish();
  return status;
}
