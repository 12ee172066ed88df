// The installation report as a PDF: its text (read back with pdftotext) holds
// the identity, every enabled filter's channels and the site but no password;
// long texts stay inside the page; a folder that cannot be written leaves
// nothing; and `orvusb --report` makes it from a file with LOAD's checks.

#include "models/orv_device_dsp.h"
#include "report/installation_report.h"
#include "screen/device_manager/headless_device_manager.h"
#include "utils/channel_plans.h"
#include "filter_fixture.h"

namespace {
constexpr int kModel = 210;  // "DSP 5E USB", versione3

// A locked unit with a converting filter and two filters meeting on E42.
OrvDeviceDsp fixtureUnit() {
  OrvDeviceDsp unit = *OrvDevice::getFromJsonAsset("assets/configs/devs/" + std::to_string(kModel) + ".json");
  for (Slot& slot : unit.slots) slot.enable = false;
  enableFilter(unit, 0, 3, 3).inNum = 0;  // E08, on the VHF input
  enableFilter(unit, 2, 20, 30);     // E32 -> E42
  enableFilter(unit, 3, 28, 30, 2);  // E40-E42 -> E42-E44
  unit.info.serial = 4321;
  unit.info.barcode = "ORV-0042";
  unit.info.psw_usr = 731;
  unit.info.psw_gbl = 902;
  return unit;
}

}  // namespace

#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "process_output.h"
#include "global_var.h"
#include "i18n/strings.h"
#include "report/report_pdf.h"
#include "utils/debug_console.h"
#include "utils/local_time.h"

namespace fs = std::filesystem;

class InstallationReportTest : public QObject {
  Q_OBJECT

 private:
  fs::path dir_;
  Channel_Plans plans_;

 private Q_SLOTS:
  void initTestCase() {
    FlavorDefaults = OrvUsbDefaults();
    LocaleSettings::setLocale(AppLocale::en);
    setLogSink([](const std::string&) {});
    plans_ = Channel_Plans::getFromJsonAsset();
    dir_ = fs::temp_directory_path() / ("report_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void cleanupTestCase() {
    fs::remove_all(dir_);
    setLogSink({});
  }

  void pdfTextHoldsIdentityFiltersAndSiteButNoPassword() {
    const OrvDeviceDsp unit = fixtureUnit();
    const InstallationReport report = InstallationReport::build(
        unit, plans_.getPlan(0), {"Roof of Via Roma 12", "Aurora", "M. Rossi", "Mast north"},
        ReportOrigin::writtenAndVerified(localNow()), localNow(), "1.0.0");
    const fs::path pdf = dir_ / "report.pdf";
    QCOMPARE(writeReportPdf(pdf.string(), report), std::nullopt);
    QCOMPARE(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left

    const QString text = pdfText(pdf);
    for (const char* expected : {"4321", "ORV-0042", "Locked with a password", "Roof of Via Roma 12", "M. Rossi", "E08",
                                 "E32 (558-566 MHz)", "E42 (638-646 MHz)", "E40-E42", "E42-E44", "Filter 4 also uses",
                                 "Page 1 of", "ORV USB 1.0.0", "Written and verified on"}) {
      QVERIFY2(text.contains(expected), expected);
    }
    for (const char* password : {"731", "902"}) QVERIFY2(!text.contains(password), password);
    fs::remove(pdf);
  }

  void longTextsWrapInsideThePageAndGoOnOverPages() {
    QString notes;
    for (int i = 0; i < 120; ++i) notes += "Antenna pointed north-east towards the transmitter. ";
    notes += QString(400, 'x');
    const InstallationReport report =
        InstallationReport::build(fixtureUnit(), plans_.getPlan(0),
                                  {std::string(300, 's'), "", "", notes.toStdString()}, {}, localNow(), "1.0.0");
    const fs::path pdf = dir_ / "long.pdf";
    QCOMPARE(writeReportPdf(pdf.string(), report), std::nullopt);

    // Every word's right edge stays inside the right margin (A4: 595 pt wide, 15 mm margins).
    const QString boxes = runProgram("pdftotext", {"-bbox", QString::fromStdString(pdf.string()), "-"});
    const QRegularExpression word(R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)")re");
    int words = 0;
    for (auto match = word.globalMatch(boxes); match.hasNext();) {
      const double right = match.next().captured(2).toDouble();
      QVERIFY2(right <= 595.3 - 42.5 + 1, qPrintable(QString::number(right)));
      ++words;
    }
    QVERIFY(words > 500);
    QVERIFY(boxes.count("<page ") >= 2);
    const QString text = pdfText(pdf);
    QVERIFY(text.contains("Page 2 of"));
    QVERIFY(QString(text).remove(QRegularExpression("\\s")).contains(QString(400, 'x')));  // the long word, whole
    fs::remove(pdf);
  }

  void aFolderThatCannotBeWrittenLeavesNothing() {
    const InstallationReport report = InstallationReport::build(fixtureUnit(), plans_.getPlan(0), {}, {}, localNow(), "1.0.0");
    const fs::path missing = dir_ / "gone" / "report.pdf";
    const std::optional<std::string> failure = writeReportPdf(missing.string(), report);
    QVERIFY(failure.has_value());
    QVERIFY(!failure->empty());
    QVERIFY(!fs::exists(dir_ / "gone"));
  }

  void headlessReportTakesWhatLoadTakes() {
    const CatalogueModel model = findUsbModel(kModel);
    DeviceManagerSession session;
    const fs::path file = dir_ / "unit.txt";
    saveConfigurationFile(session, model, std::make_shared<OrvDeviceDsp>(fixtureUnit()), file.string());
    const fs::path pdf = dir_ / "headless.pdf";

    int status = -1;
    QString errors;
    const QString output =
        runProgram(ORVUSB_BINARY,
            {"--report", QString::fromStdString(file.string()), "--model", QString::number(kModel), "--out",
             QString::fromStdString(pdf.string()), "--site", "Roof 9", "--notes", "Checked"},
            &status, &errors);
    QCOMPARE(status, 0);
    // Standard output stays free for scripts: no log, and no USB link opened to log about.
    QCOMPARE(output, QString());
    QVERIFY2(!errors.contains("OrvUsbInitialize"), qPrintable(errors));
    QVERIFY2(errors.contains("Report saved to " + QString::fromStdString(pdf.string())), qPrintable(errors));
    const QString text = pdfText(pdf);
    QVERIFY(text.contains("Roof 9"));
    QVERIFY(text.contains("E42-E44"));
    // On the first page and in the footer: these are planned settings, from that file.
    QVERIFY(text.count("Planned settings: from the configuration file unit.txt") >= 2);

    // A file of another model is refused with LOAD's message; nothing is written.
    const fs::path other = dir_ / "other.pdf";
    runProgram(ORVUSB_BINARY,
        {"--report", QString::fromStdString(file.string()), "--model", "211", "--out",
         QString::fromStdString(other.string())},
        &status, &errors);
    QCOMPARE(status, 1);
    QVERIFY2(errors.contains(QString::fromStdString(file.string()) + " was not loaded"), qPrintable(errors));
    QVERIFY(!fs::exists(other));

    runProgram(ORVUSB_BINARY, {"--report", QString::fromStdString(file.string()), "--out", "x.pdf"}, &status, &errors);
    QCOMPARE(status, 2);
    QVERIFY(errors.contains("--model"));
  }
};

QTEST_MAIN(InstallationReportTest)
#include "installation_report_test.moc"
