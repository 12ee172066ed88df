#pragma once
// Where an installation report is made: from the device manager (REPORT), and
// from a configuration file without a window (`orvusb --report FILE --model
// ID --out OUT.pdf [--site TEXT] ...`), the file going through the same
// checks as LOAD.

#include <cstdint>
#include <string>

#include "report/installation_report.h"

class OrvDeviceDsp;
class Plan;

struct ReportRequest {
  std::string configuration;  // the configuration file
  std::int64_t model = 0;
  std::string out;
  ReportDetails details;
};

// The report of `request.configuration` written to `request.out`. Throws
// HeadlessError with what to do when the file is refused or the PDF cannot
// be written.
void makeReportFromFile(const ReportRequest& request);

// The report of what the device manager shows, into `folder` under its usual
// name (never over an earlier report: that one keeps its file); the message
// says where it went, or why not and what to do.
struct ReportWritten {
  bool ok = false;
  std::string path;
  std::string message;
};
ReportWritten writeReportToFolder(const std::string& folder, const OrvDeviceDsp& configuration, const Plan& plan,
                                  const ReportDetails& details, const ReportOrigin& origin,
                                  const std::vector<SettingChange>& visit = {});

