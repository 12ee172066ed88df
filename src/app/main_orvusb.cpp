// Start-up of the USB flavour, or the installation report of a file without
// a window (--report). Exit status of --report as orvusb-cli: 0 done, 1 the
// file was refused or the report not written, 2 usage error.

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "platform/app_services.h"
#include "platform/app_version.h"
#include "platform/nfc_service_choice.h"
#include "platform/start_up_preparation.h"
#include "utils/link_worker.h"
#include "report/report_command.h"
#include "screen/device_manager/headless_device_manager.h"
#include "utils/debug_console.h"
#include "utils/nfc_helper.h"

namespace {

bool asksForReport(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--report") == 0 || std::strncmp(argv[i], "--report=", 9) == 0) return true;
  }
  return false;
}

// --version and --help print and exit: no window, and no display needed.
bool asksOnlyForText(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    for (const char* option : {"--version", "-v", "--help", "-h", "--help-all"}) {
      if (std::strcmp(argv[i], option) == 0) return true;
    }
  }
  return false;
}

int fail(int status, const QString& message) {
  std::fprintf(stderr, "orvusb: %s\n", message.toLocal8Bit().constData());
  return status;
}

// The options of a report written without a window.
struct ReportOptions {
  QCommandLineOption file{"report",
                          "Writes the installation report of the configuration file FILE to the PDF named by --out, "
                          "without a window; --model names the unit's model ID (orvusb-cli list).",
                          "FILE"};
  QCommandLineOption model{"model", "With --report: the model ID the file was saved for.", "ID"};
  QCommandLineOption out{"out", "With --report: the PDF to write.", "OUT.pdf"};
  QCommandLineOption site{"site", "With --report: the installation site.", "TEXT"};
  QCommandLineOption customer{"customer", "With --report: the customer.", "TEXT"};
  QCommandLineOption installer{"installer", "With --report: the installer.", "TEXT"};
  QCommandLineOption notes{"notes", "With --report: notes on the installation.", "TEXT"};
};

int runReport(const QCommandLineParser& parser, const ReportOptions& options) {
  // Standard output stays free for scripts; the log goes with the errors.
  setLogSink([](const std::string& line) { std::fputs(line.c_str(), stderr); });
  bool numeric = false;
  const qlonglong id = parser.value(options.model).toLongLong(&numeric);
  if (!parser.isSet(options.model) || !numeric) {
    return fail(2, "--report needs --model ID (orvusb-cli list shows the IDs)");
  }
  if (parser.value(options.out).isEmpty()) return fail(2, "--report needs --out OUT.pdf");
  ReportRequest request{parser.value(options.file).toStdString(), id, parser.value(options.out).toStdString(),
                        {parser.value(options.site).toStdString(), parser.value(options.customer).toStdString(),
                         parser.value(options.installer).toStdString(), parser.value(options.notes).toStdString()}};
  try {
    makeReportFromFile(request);
  } catch (const HeadlessError& error) {
    return fail(1, QString::fromStdString(error.what()));
  } catch (const std::exception& error) {
    return fail(1, QString("unexpected failure: ") + error.what());
  }
  std::fprintf(stderr, "orvusb: %s\n", fill(t().report_saved, {request.out}).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A report needs no display: it is drawn offscreen, also where none exists.
  const bool reportOnly = asksForReport(argc, argv);
  const bool textOnly = asksOnlyForText(argc, argv);
  if ((reportOnly || textOnly) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // A report draws text but keeps standard output free for scripts: no USB
  // link, no log of it.
  using Need = StartUpPreparation::Need;
  StartUpPreparation preparation(textOnly ? Need::nothing : reportOnly ? Need::fonts : Need::fontsAndUsbLink);
  QApplication application(argc, argv);
  preparation.finish();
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
  const ReportOptions report;
  parser.addOptions({report.file, report.model, report.out, report.site, report.customer, report.installer,
                     report.notes});
  parser.process(application);

  LocaleSettings::useDeviceLocale(QLocale::system().name().toStdString());
  FlavorDefaults = OrvUsbDefaults();

  if (reportOnly) return runReport(parser, report);
  logSuccess(t().hello("main ORV USB"), "main ORV USB");

  // USB NFC readers through pcscd, or none: the NFC screens say so.
  NfcHelper::setService(chooseNfcTagService(uiScheduler()));

  App app(FlavorDefaults);
  if (parser.isSet(open)) app.openRoute(parser.value(open));
  app.show();
  const int status = application.exec();
  // A write under way ends before the process does.
  usbWorker().finish();
  nfcWorker().finish();
  return status;
}
