/*
 * Turns a unit's configuration, a channel plan and the typed details into the texts of an
 * installation report, in the language t() currently gives. InstallationReport::build() drives it:
 * one helper per section fills the titled label and value lists, then the band map is built and
 * each of its filters becomes a table row. The helpers share no state and hand back finished
 * strings, with placeholders such as "?" or "-" where a value is absent or out of range.
 * originText() and reportFileName() can also be called on their own.
 */
#include "report/installation_report.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "i18n/strings.h"
#include "models/orv_device_dsp.h"
#include "models/settings_text.h"
#include "utils/channel_plans.h"

namespace {

// Appending keeps GCC 12's -Wrestrict false positive on `"x" + std::string` away.
std::string join(std::initializer_list<std::string_view> parts) {
  // The views are only read during the call, so temporaries in the braces, such as a
  // std::to_string() result, live long enough.
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

std::string dateTimeText(const std::tm& when) {
  char text[64];
  // std::tm counts years from 1900 and months from 0, hence the offsets: tm_year 126 and tm_mon 11
  // print as 2026-12. Seconds are dropped.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", when.tm_year + 1900, when.tm_mon + 1, when.tm_mday,
                when.tm_hour, when.tm_min);
  return text;
}

// One input on one line: "DC: ON, ATTEN: -10dB, DAB: OFF, THRES: 60dBuV, LTE: 5G".
std::string inputLine(const OrvDeviceDsp& configuration, const Input& in) {
  std::string line;
  for (const SettingText& setting : inputSettingsText(configuration, in)) {
    // The separator goes in front of each setting but the first, which is recognised by the line
    // still being empty.
    line += join({line.empty() ? "" : ", ", setting.label, ": ", setting.value});
  }
  return line.empty() ? "-" : line;
}

std::vector<ReportField> fieldsOf(const std::vector<SettingText>& settings) {
  std::vector<ReportField> fields;
  for (const SettingText& setting : settings) fields.push_back({setting.label, setting.value});
  return fields;
}

ReportSection unitSection(const OrvDeviceDsp& configuration, const std::tm& when) {
  const Info& info = configuration.info;
  ReportSection section{t().report_unit, {}};
  section.fields.push_back({t().report_model, configuration.name});
  // Serial 0 stands for a unit that was never read, so it shows as "?" and not as a number.
  section.fields.push_back({t().serial, info.serial == 0 ? "?" : std::to_string(info.serial)});
  // The barcode line is left out altogether when the barcode is empty, holds nothing but spaces,
  // or contains a "?".
  if (info.barcode.find_first_not_of(' ') != std::string::npos && info.barcode.find('?') == std::string::npos) {
    section.fields.push_back({t().barcode, info.barcode});
  }
  section.fields.push_back({"HW", releaseText(info.hw)});
  section.fields.push_back({"FW", releaseText(info.fw)});
  // Whether a password is set, never what it is.
  section.fields.push_back({t().report_lock, info.locked() ? t().report_locked : t().report_unlocked});
  section.fields.push_back({t().report_date, dateTimeText(when)});
  return section;
}

// Details left blank still get their field, so this section has the same four labels in every
// report.
ReportSection installationSection(const ReportDetails& details) {
  ReportSection section{t().report_installation, {}};
  section.fields.push_back({t().report_site, details.site});
  section.fields.push_back({t().report_customer, details.customer});
  section.fields.push_back({t().report_installer, details.installer});
  section.fields.push_back({t().report_notes, details.notes});
  return section;
}

ReportSection inputsSection(const OrvDeviceDsp& configuration) {
  ReportSection section{t().inputs, {}};
  for (const Input& in : configuration.inputs) {
    // Inputs the unit does not support are skipped; the others keep the order of the
    // configuration.
    if (in.support) section.fields.push_back({in.name, inputLine(configuration, in)});
  }
  return section;
}

ReportSection outputSection(const OrvDeviceDsp& configuration) {
  return {t().output, fieldsOf(outputSettingsText(configuration))};
}

ReportSection extrasSection(const OrvDeviceDsp& configuration) {
  return {t().extras, fieldsOf(extrasSettingsText(configuration))};
}

std::string channelsCell(const std::string& channels, const MhzSpan& span) {
  return join({channels, " (", spanText(span), ")"});
}

std::string widthCell(const OrvDeviceDsp& configuration, const Slot& slot, const BandMapFilter& filter) {
  char mhz[32];
  // The width is that of the output span; %g drops trailing zeros, so 470 to 478 gives "8 MHz" and
  // a width of 1.5 gives "1.5 MHz".
  std::snprintf(mhz, sizeof mhz, "%g MHz", filter.out.high - filter.out.low);
  std::string cell = mhz;
  if (slot.flags) {
    // A shift value that cannot be put into text costs only this part of the cell: the exception
    // ends here as ", ?" and the rest of the report is still built.
    try {
      cell += join({", ", Slot::getShiftValueString(slot.flags->bwshift.min, slot.flags->bwshift.max,
                                                    slot.flags->bwshift.value)});
    } catch (const std::exception&) {
      cell += ", ?";
    }
  } else if (slot.bandIndex >= 0 && slot.bandIndex < static_cast<std::int64_t>(configuration.slotAvailableBands.size())) {
    cell += join({" (", std::to_string(configuration.slotAvailableBands[static_cast<std::size_t>(slot.bandIndex)]), " ",
                  t().mux, ")"});
  }
  return cell;
}

ReportFilterRow filterRow(const OrvDeviceDsp& configuration, const BandMap& map, const BandMapFilter& filter) {
  // Filter numbers count from 1 and slot ids from 0, so filter 5 is the slot with id 4.
  const auto found = std::find_if(configuration.slots.begin(), configuration.slots.end(),
                                  [&](const Slot& slot) { return slot.id + 1 == filter.number; });
  const Slot& slot = *found;
  ReportFilterRow row;
  row.cells.push_back(std::to_string(filter.number));
  // An input index outside the configuration's list gives "?" in place of a name.
  row.cells.push_back(filter.input >= 0 && filter.input < static_cast<std::int64_t>(configuration.inputs.size())
                          ? configuration.inputs[static_cast<std::size_t>(filter.input)].name
                          : "?");
  row.cells.push_back(channelsCell(filter.inChannels, filter.in));
  row.cells.push_back(channelsCell(filter.outChannels, filter.out));
  row.cells.push_back(widthCell(configuration, slot, filter));
  if (slot.flags) {
    const Slot::Flags& flags = *slot.flags;
    row.cells.push_back(
        Slot::getShiftValue(flags.levshift.min, flags.levshift.max, flags.levshift.zero, flags.levshift.value, 1, "dB"));
    row.cells.push_back(
        Slot::getShiftValue(flags.fshift.min, flags.fshift.max, flags.fshift.zero, flags.fshift.value, 125, "KHz"));
  } else {
    // Both shift columns need a cell even without flags, otherwise the warning would slide to the
    // left under the wrong heading.
    row.cells.push_back("-");
    row.cells.push_back("-");
  }
  const std::vector<std::string> warnings = map.warningsOf(filter);
  std::string warning;
  // Several warnings share one cell, as in "first; second". With none the cell is empty but still
  // added, and the row is not flagged.
  for (const std::string& line : warnings) warning += (warning.empty() ? "" : "; ") + line;
  row.cells.push_back(warning);
  row.flagged = !warnings.empty();
  return row;
}

}  // namespace

InstallationReport InstallationReport::build(const OrvDeviceDsp& configuration, const Plan& plan,
                                             const ReportDetails& details, const ReportOrigin& origin,
                                             const std::tm& when, const std::string& toolVersion,
                                             const std::vector<SettingChange>& visit) {
  InstallationReport report;
  report.title = join({t().report_title, " - ", configuration.name});
  // This is the time of the report itself; the time the unit was read or written comes from the
  // origin and can be earlier.
  report.created = dateTimeText(when);
  report.origin = originText(origin);
  report.sections = {unitSection(configuration, when), installationSection(details), inputsSection(configuration),
                     outputSection(configuration), extrasSection(configuration)};
  // With no changes the section is missing entirely, not shown empty. When present it comes last,
  // after the extras.
  if (!visit.empty()) {
    ReportSection changed{t().report_visit, {}};
    for (const SettingChange& change : visit) changed.fields.push_back({change.setting, join({change.before, " \u2192 ", change.after})});
    report.sections.push_back(std::move(changed));
  }
  report.filtersTitle = t().slots;
  report.mapTitle = t().band_map;
  // These eight headings must stay in the order in which filterRow() adds its cells, since nothing
  // but the position ties a cell to its column.
  report.filterColumns = {t().slot,          t().input,           t().report_col_in,    t().report_col_out,
                          t().band_width, t().report_col_level, t().report_col_shift, t().report_col_warning};
  // The map has to exist before the rows: they are made from its filters, and filterRow() asks it
  // for each filter's warnings.
  report.map = BandMap::build(configuration, plan);
  for (const BandMapFilter& filter : report.map.filters) {
    report.filters.push_back(filterRow(configuration, report.map, filter));
  }
  report.noFilters = t().report_no_filters;
  report.footer = fill(t().report_made_with, {toolVersion});
  return report;
}

std::string originText(const ReportOrigin& origin) {
  switch (origin.kind) {
    case ReportOrigin::Kind::readFromUnit:
      return fill(t().report_read_from_unit, {dateTimeText(origin.when)});
    case ReportOrigin::Kind::writtenAndVerified:
      return fill(t().report_written_verified, {dateTimeText(origin.when)});
    case ReportOrigin::Kind::plannedFromFile:
      return fill(t().report_planned_file, {origin.file});
    case ReportOrigin::Kind::planned:
      // Plain planned settings have neither a date nor a file to name, so they take the fixed text
      // after the switch.
      break;
  }
  return t().report_planned;
}

std::string reportFileName(const std::string& deviceName, std::int64_t serial, const std::tm& date) {
  std::string name;
  for (const char c : deviceName) {
    // A "/" would be taken as a folder separator in the path. "DSP/5" with serial 1234 on
    // 2026-12-16 at 14:05 becomes "DSP5_1234_20261216-1405.pdf".
    if (c != '/') name += c;
  }
  if (serial != 0) name += join({"_", std::to_string(serial)});
  char day[64];
  std::snprintf(day, sizeof day, "_%04d%02d%02d-%02d%02d", date.tm_year + 1900, date.tm_mon + 1, date.tm_mday,
                date.tm_hour, date.tm_min);
  return join({name, day, ".pdf"});
}
