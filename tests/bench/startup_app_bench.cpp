// The application's start-up, step by step as the orvusb entry point takes
// them without command-line options (fonts and USB link prepared on another
// core, locale, flavour, NFC service, App, show), until the first frame that
// shows the devices browser's category tabs is done; then it quits. Each step's
// time and the peak memory go to the runner of tools/bench-startup.

#include <QApplication>
#include <QLocale>
#include <memory>

#include "app.h"
#include "bench_report.h"
#include "first_frame.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "platform/app_version.h"
#include "platform/app_services.h"
#include "platform/nfc_service_choice.h"
#include "platform/start_up_preparation.h"
#include "utils/link_worker.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"

namespace {

// The catalogue is on screen once the devices browser's category tabs (or
// anything inside them) are painted.
bool showsCatalogue(QWidget* painted) {
  for (QWidget* w = painted; w != nullptr; w = w->parentWidget()) {
    if (w->objectName() == "categoryTabs") return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  bench::step("main");
  StartUpPreparation preparation(StartUpPreparation::Need::fontsAndUsbLink);
  bench::FirstFrameApplication application(argc, argv, showsCatalogue);
  bench::step("qapplication");
  preparation.finish();
  bench::step("prepared");
  QApplication::setApplicationName("orvusb");
  QApplication::setApplicationVersion(applicationVersion());

  LocaleSettings::useDeviceLocale(QLocale::system().name().toStdString());
  FlavorDefaults = OrvUsbDefaults();
  logSuccess(t().hello("main ORV USB"), "main ORV USB");
  bench::step("locale_flavour");

  NfcHelper::setService(chooseNfcTagService(uiScheduler()));
  bench::step("nfc_service");

  App app(FlavorDefaults);
  bench::step("app_constructed");
  app.show();
  bench::step("shown");
  const int status = application.exec();
  usbWorker().finish();
  return status;
}
