#pragma once
// The installation report's content: what was programmed into a unit, in the
// current language, ready to be laid out on pages. The unit's identity (never
// a password, only whether it is locked), the installation details the user
// typed, the inputs, output and extras as the settings list shows them, a row
// per enabled filter with what is wrong with it, and the band map.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "models/band_map.h"

class OrvDeviceDsp;
class Plan;

// What the installer types for the report; remembered between reports.
struct ReportDetails {
  std::string site;
  std::string customer;
  std::string installer;
  std::string notes;
};

struct ReportField {
  std::string label;
  std::string value;
};

struct ReportSection {
  std::string title;
  std::vector<ReportField> fields;
};

// One enabled filter, column by column (see InstallationReport::filterColumns).
struct ReportFilterRow {
  std::vector<std::string> cells;
  bool flagged = false;  // it overlaps another filter or breaks a rule
};

struct InstallationReport {
  std::string title;    // "Installation report – DSP 5E"
  std::string created;  // "2026-12-16 14:05"
  std::vector<ReportSection> sections;  // unit, installation, inputs, output, extras
  std::string filtersTitle;
  std::vector<std::string> filterColumns;
  std::vector<ReportFilterRow> filters;
  std::string noFilters;  // shown instead of the table when no filter is enabled
  std::string mapTitle;
  BandMap map;
  std::string footer;  // the tool and its version

  static InstallationReport build(const OrvDeviceDsp& configuration, const Plan& plan, const ReportDetails& details,
                                  const std::tm& when, const std::string& toolVersion);
};

// "<device name without '/'>_<serial>_<YYYYMMDD>.pdf"; a unit never read has
// serial 0 and the name leaves it out.
std::string reportFileName(const std::string& deviceName, std::int64_t serial, const std::tm& date);
