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
#include "models/configuration_diff.h"

class OrvDeviceDsp;
class Plan;

// What the installer types for the report; remembered between reports.
struct ReportDetails {
  std::string site;
  std::string customer;
  std::string installer;
  std::string notes;
};

// Where the reported settings come from. Only settings read from the unit,
// or written to it and verified, and unchanged since, are the unit's; any
// other report is of planned settings and says so.
struct ReportOrigin {
  enum class Kind { planned, plannedFromFile, readFromUnit, writtenAndVerified };
  Kind kind = Kind::planned;
  std::tm when{};    // when the unit was read or written
  std::string file;  // the configuration file's name, for plannedFromFile

  static ReportOrigin readFromUnit(const std::tm& when) { return {Kind::readFromUnit, when, {}}; }
  static ReportOrigin writtenAndVerified(const std::tm& when) { return {Kind::writtenAndVerified, when, {}}; }
  static ReportOrigin fromFile(std::string file) { return {Kind::plannedFromFile, {}, std::move(file)}; }
  bool onUnit() const { return kind == Kind::readFromUnit || kind == Kind::writtenAndVerified; }
};

// "Read from the unit on 2026-12-17 10:15", "Planned settings: not read from the unit", ...
std::string originText(const ReportOrigin& origin);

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
  std::string origin;   // originText: under the title and in every footer
  std::vector<ReportSection> sections;  // unit, installation, inputs, output, extras
  std::string filtersTitle;
  std::vector<std::string> filterColumns;
  std::vector<ReportFilterRow> filters;
  std::string noFilters;  // shown instead of the table when no filter is enabled
  std::string mapTitle;
  BandMap map;
  std::string footer;  // the tool and its version

  // `visit`: what this visit changed on the unit (as found → as left), a
  // section of its own when there is any.
  static InstallationReport build(const OrvDeviceDsp& configuration, const Plan& plan, const ReportDetails& details,
                                  const ReportOrigin& origin, const std::tm& when, const std::string& toolVersion,
                                  const std::vector<SettingChange>& visit = {});
};

// "<device name without '/'>_<serial>_<YYYYMMDD>-<HHMM>.pdf"; a unit never
// read has serial 0 and the name leaves it out.
std::string reportFileName(const std::string& deviceName, std::int64_t serial, const std::tm& date);
