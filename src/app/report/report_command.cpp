/*
 * Makes installation reports in two ways: from a configuration already in memory, or from a file
 * loaded through a headless device manager session. Both build an InstallationReport and hand it
 * to writeReportPdf, which returns a failure text or nothing on success. The folder route reports
 * failure in its result, while the file route throws HeadlessError.
 */
#include "report/report_command.h"

#include <ctime>
#include <filesystem>

#include "i18n/strings.h"
#include "platform/app_version.h"
#include "report/report_pdf.h"
#include "screen/device_manager/headless_device_manager.h"
#include "models/orv_device_dsp.h"
#include "utils/channel_plans.h"
#include "utils/debug_console.h"
#include "utils/local_time.h"

namespace {
namespace fs = std::filesystem;
constexpr char kTag[] = "report";
}  // namespace

namespace {

// The usual name in `folder`; a report already there keeps its file and the
// new one takes the next free number.
std::string freeReportPath(const std::string& folder, const std::string& name) {
  const fs::path base = fs::path(folder) / name;
  fs::path path = base;
  // Counting starts at 2 because the unnumbered file is the first: with report.pdf and
  // report-2.pdf present, the result is report-3.pdf. The number goes before the extension, so the
  // file type is kept.
  for (int n = 2; fs::exists(path); ++n) {
    path = base.parent_path() / (base.stem().string() + "-" + std::to_string(n) + base.extension().string());
  }
  return path.string();
}

}  // namespace

ReportWritten writeReportToFolder(const std::string& folder, const OrvDeviceDsp& configuration, const Plan& plan,
                                  const ReportDetails& details, const ReportOrigin& origin,
                                  const std::vector<SettingChange>& visit) {
  // The time is read once, so the file name and the report's contents carry the same moment.
  const std::tm now = localNow();
  const std::string path = freeReportPath(folder, reportFileName(configuration.name, configuration.info.serial, now));
  const InstallationReport report =
      InstallationReport::build(configuration, plan, details, origin, now, applicationVersion().toStdString(), visit);
  if (const std::optional<std::string> failure = writeReportPdf(path, report)) {
    logError("report not written to " + path + ": " + *failure, kTag);
    // The path is returned on failure too, so the caller can tell which file was being written.
    return {false, path, fill(t().report_fail, {path, *failure})};
  }
  logSuccess("Report saved to " + path, kTag);
  return {true, path, fill(t().report_saved, {path})};
}

void makeReportFromFile(const ReportRequest& request) {
  const CatalogueModel model = findUsbModel(request.model);
  DeviceManagerSession session;
  const DeviceManagerStateLoaded loaded = loadConfigurationFile(session, model, request.configuration);
  // The plan is looked up from the selection stored in the loaded configuration, among the plans
  // of the requested model.
  const Plan plan = model.plans->getPlan(loaded.device->extras.plans.value);
  // Only the file name goes into the origin; the folders of the given path stay out of the report.
  const ReportOrigin origin = ReportOrigin::fromFile(fs::path(request.configuration).filename().string());
  const InstallationReport report = InstallationReport::build(*loaded.device, plan, request.details, origin,
                                                              localNow(), applicationVersion().toStdString());
  // The requested path is used exactly as given, without the search for a free number that the
  // folder route makes.
  if (const std::optional<std::string> failure = writeReportPdf(request.out, report)) {
    throw HeadlessError(fill(t().report_fail, {request.out, *failure}));
  }
}
