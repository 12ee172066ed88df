// Start-up of the USB flavour.

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <memory>

#include "app.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "platform/app_version.h"
#include "platform/no_reader_nfc_tag_service.h"
#include "platform/usb_worker.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"
#include "utils/usb_utils.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("orvusb");
  QApplication::setApplicationVersion(applicationVersion());

  QCommandLineParser parser;
  parser.setApplicationDescription("ORV USB: configures DSP TV-antenna amplifiers and channel filters.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption open("open",
                                "Opens the screen ROUTE over the device list: test-nfc, test-brdg, dsp-collaudo, "
                                "dsp-collaudo-extravalues or collaudo-graphics.",
                                "ROUTE");
  parser.addOption(open);
  parser.process(application);

  LocaleSettings::useDeviceLocale(QLocale::system().name().toStdString());
  FlavorDefaults = OrvUsbDefaults();
  logSuccess(t().hello("main ORV USB"), "main ORV USB");

  // The USB library and the first device list, before the first screen.
  // Failures are logged there; start-up goes on.
  OrvUsbInitialize();

  // This computer has no NFC reader: the NFC screens say so.
  NfcHelper::setService(std::make_shared<NoReaderNfcTagService>());

  App app(FlavorDefaults);
  if (parser.isSet(open)) app.openRoute(parser.value(open));
  app.show();
  const int status = application.exec();
  // A write under way ends before the process does.
  usbWorker().finish();
  return status;
}
