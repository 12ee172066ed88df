// The installation report's content: identity without passwords, the filter
// rows with their MHz, width, adjustments and warnings, and the file name.

#include <gtest/gtest.h>

#include <utility>

#include "codec_fixtures.h"
#include "filter_fixture.h"
#include "i18n/strings.h"
#include "report/installation_report.h"

namespace {

using namespace codec_fixtures;

// std::tm counts years from 1900 and months from 0, so day(2026, 12, 16) stores tm_year 126 and
// tm_mon 11. Without an hour and minute the time is 09:05, which the second file name below relies
// on.
std::tm day(int year, int month, int date, int hour = 9, int minute = 5) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = date;
  when.tm_hour = hour;
  when.tm_min = minute;
  return when;
}

// Every text of the report, to look for what must never be in it.
std::string allText(const InstallationReport& report) {
  // The separators matter to the password search: a newline or "|" between values keeps the digits
  // of two neighbours from joining into a number that neither of them holds.
  std::string text = report.title + "\n" + report.created + "\n" + report.footer + "\n";
  for (const ReportSection& section : report.sections) {
    text += section.title + "\n";
    for (const ReportField& field : section.fields) text += field.label + ": " + field.value + "\n";
  }
  for (const ReportFilterRow& row : report.filters) {
    for (const std::string& cell : row.cells) text += cell + "|";
    text += "\n";
  }
  return text;
}

std::string field(const InstallationReport& report, const std::string& label) {
  for (const ReportSection& section : report.sections) {
    for (const ReportField& f : section.fields) {
      if (f.label == label) return f.value;
    }
  }
  return "<none>";
}

class InstallationReportTest : public ::testing::Test {
 protected:
  // The locale is shared by the whole process and outlasts a test. Setting English both before and
  // after keeps the French test from changing the texts the others compare, including those of
  // ReportOriginText, which does not use this fixture.
  void SetUp() override { LocaleSettings::setLocale(AppLocale::en); }
  void TearDown() override { LocaleSettings::setLocale(AppLocale::en); }
  NullLog quiet;
  Channel_Plans plans = shippedPlans();
};

TEST_F(InstallationReportTest, SaysTheUnitIsLockedButNeverItsPasswords) {
  // The serial, dates and other values avoid the digit runs 731 and 902. The search at the end is
  // a plain substring match over the whole text, so a serial such as 7310 would fail the test
  // without any password being shown.
  OrvDeviceDsp unit = shippedModelWithoutFilters(210);
  unit.info.serial = 4321;
  unit.info.barcode = "ORV-0042";
  // The versions are held in tenths: 12 is shown as 1.2 and 20 as 2.0.
  unit.info.hw = 12;
  unit.info.fw = 20;
  unit.info.psw_usr = 731;
  unit.info.psw_gbl = 902;
  // The two times differ on purpose: 14:01, when the unit was read, must appear in the origin, and
  // 14:05, when the report was made, in its date field.
  const InstallationReport report =
      InstallationReport::build(unit, plans.getPlan(0), {"Roof, Via Roma 12", "Aurora", "M. Rossi", "Mast north"},
                                ReportOrigin::readFromUnit(day(2026, 12, 16, 14, 1)), day(2026, 12, 16, 14, 5), "1.0.0");
  EXPECT_EQ(field(report, t().serial), "4321");
  EXPECT_EQ(field(report, t().barcode), "ORV-0042");
  EXPECT_EQ(field(report, "HW"), "1.2");
  EXPECT_EQ(field(report, "FW"), "2.0");
  EXPECT_EQ(field(report, t().report_lock), t().report_locked);
  EXPECT_EQ(field(report, t().report_date), "2026-12-16 14:05");
  EXPECT_EQ(field(report, t().report_site), "Roof, Via Roma 12");
  EXPECT_EQ(field(report, t().report_notes), "Mast north");
  EXPECT_EQ(report.origin, "Read from the unit on 2026-12-16 14:01");
  const std::string text = allText(report);
  EXPECT_EQ(text.find("731"), std::string::npos) << text;
  EXPECT_EQ(text.find("902"), std::string::npos) << text;
  EXPECT_NE(report.footer.find("1.0.0"), std::string::npos);
  EXPECT_EQ(report.noFilters, t().report_no_filters);
  EXPECT_TRUE(report.filters.empty());

  // With the identity back at its defaults, the serial is still listed, as "?", while the barcode
  // field is left out altogether, and the unit counts as unlocked.
  unit.info = Info{};
  const InstallationReport unread = InstallationReport::build(unit, plans.getPlan(0), {}, {}, day(2026, 1, 2), "1.0.0");
  EXPECT_EQ(field(unread, t().serial), "?");
  EXPECT_EQ(field(unread, t().barcode), "<none>");
  EXPECT_EQ(field(unread, t().report_lock), t().report_unlocked);
}

TEST_F(InstallationReportTest, ARowPerEnabledFilterWithItsWarnings) {
  OrvDeviceDsp unit = shippedModelWithoutFilters(210);
  // The slot index counts from 0 and the report's filter number from 1, so slot 2 becomes row "3".
  // The next two numbers are positions in the channel plan, not channel names: 20 is E32 and 30 is
  // E42.
  enableFilter(unit, 0, 3, 3);         // E08 kept
  enableFilter(unit, 2, 20, 30);       // E32 converted onto E42 ...
  // The last argument adds channels after the first one: 28 with 2 more covers E40-E42, three
  // channels of 8 MHz, hence 24 MHz. Put out from E42, it fills 638-662 MHz and shares 638-646 MHz
  // with filter 3, so each of the two rows names the other.
  enableFilter(unit, 3, 28, 30, 2);    // ... which filter 4 also puts out
  const InstallationReport report = InstallationReport::build(unit, plans.getPlan(0), {}, {}, day(2026, 12, 16), "1.0.0");
  // The counts are asserted first because the loop below indexes the rows. Each expected row has
  // eight cells, one for each column.
  ASSERT_EQ(report.filters.size(), 3u);
  ASSERT_EQ(report.filterColumns.size(), 8u);
  const std::vector<std::vector<std::string>> expected = {
      {"1", "UHF", "E08 (195-202 MHz)", "E08 (195-202 MHz)", "7 MHz (1 Mux)", "-", "-", ""},
      {"3", "UHF", "E32 (558-566 MHz)", "E42 (638-646 MHz)", "8 MHz (1 Mux)", "-", "-",
       fill(t().overlap_mark, {"4", "E42"})},
      {"4", "UHF", "E40-E42 (622-646 MHz)", "E42-E44 (638-662 MHz)", "24 MHz (3 Mux)", "-", "-",
       fill(t().overlap_mark, {"3", "E42-E44"})},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(report.filters[i].cells, expected[i]) << "row " << i;
    // The last cell holds the warnings, and a row is flagged exactly when that cell has text.
    EXPECT_EQ(report.filters[i].flagged, !expected[i].back().empty()) << "row " << i;
  }
  EXPECT_EQ(report.map.filters.size(), 3u);
}

TEST_F(InstallationReportTest, AdjustmentsOfVersione5FiltersAndBrokenRules) {
  OrvDeviceDsp unit = shippedModelWithoutFilters(212);
  // The returned reference is the slot inside the unit, so the shifts set through it reach the
  // report.
  Slot& adjusted = enableFilter(unit, 0, 10, 10);  // clear of filter 2's band
  adjusted.flags->levshift.value = 10;  // zero 8: +2 dB
  adjusted.flags->fshift.value = 6;     // zero 8: two steps of 125 kHz down
  adjusted.flags->bwshift.value = 4;
  enableFilter(unit, 1, 7, 7, 2);       // E07-E09 across the DAB entry
  const InstallationReport report = InstallationReport::build(unit, plans.getPlan(0), {}, {}, day(2026, 12, 16), "1.0.0");
  ASSERT_EQ(report.filters.size(), 2u);
  const std::vector<std::string>& first = report.filters[0].cells;
  // The adjustments go into cells that show "-" when there are none: 10 - 8 gives +2dB, and (6 -
  // 8) x 125 kHz gives -250KHz. The bandwidth shift is added to the width cell instead.
  EXPECT_EQ(first[4], "8 MHz, WIDE");
  EXPECT_EQ(first[5], "+2dB");
  EXPECT_EQ(first[6], "-250KHz");
  EXPECT_FALSE(report.filters[0].flagged);
  EXPECT_TRUE(report.filters[1].flagged);
  // Looks for the DAB warning within the cell, so the test still holds if other warnings stand
  // beside it.
  EXPECT_NE(report.filters[1].cells.back().find(t().band_over_dab), std::string::npos) << report.filters[1].cells.back();
}

TEST_F(InstallationReportTest, FollowsTheLocale) {
  // Must come before the report is built and before the t() calls below, so that the labels looked
  // up are in the same language as those in the report.
  LocaleSettings::setLocale(AppLocale::fr);
  const InstallationReport report =
      InstallationReport::build(shippedModelWithoutFilters(210), plans.getPlan(0), {}, {}, day(2026, 12, 16), "1.0.0");
  EXPECT_EQ(report.title, "Rapport d'installation - DSP 5E USB");
  EXPECT_EQ(report.noFilters, "Aucun filtre n'est activé.");
  // Switches and labels in French too (the LTE choices are the description's own).
  EXPECT_EQ(field(report, "MONITEUR"), "ARRÊT");
  EXPECT_EQ(field(report, t().fastagc), "ARRÊT");
  EXPECT_NE(field(report, "UHF").find("DC: ARRÊT"), std::string::npos) << field(report, "UHF");
  // "MONITEUR" does not contain "MONITOR", so a match here could come only from a text left in
  // English.
  EXPECT_EQ(allText(report).find("MONITOR"), std::string::npos);
}

TEST(ReportOriginText, SaysWhetherTheSettingsAreTheUnits) {
  // A default ReportOrigin stands for planned settings, which is what the tests above pass as {}
  // when the origin does not matter.
  const std::pair<ReportOrigin, std::string> cases[] = {
      {ReportOrigin::readFromUnit(day(2026, 12, 17, 9, 30)), "Read from the unit on 2026-12-17 09:30"},
      {ReportOrigin::writtenAndVerified(day(2026, 12, 17, 9, 42)), "Written and verified on 2026-12-17 09:42"},
      {ReportOrigin{}, "Planned settings: not read from the unit"},
      {ReportOrigin::fromFile("roof7.txt"), "Planned settings: from the configuration file roof7.txt"},
  };
  for (const auto& [origin, text] : cases) EXPECT_EQ(originText(origin), text);
}

// A slash, which would split the name into a path, is dropped, and a serial of 0 is left out
// together with its underscore.
TEST(ReportFileName, NameSerialDateAndTime) {
  EXPECT_EQ(reportFileName("DSP 5E USB", 1234, day(2026, 12, 16, 14, 5)), "DSP 5E USB_1234_20261216-1405.pdf");
  EXPECT_EQ(reportFileName("DSP 5E/UB", 0, day(2027, 1, 2)), "DSP 5EUB_20270102-0905.pdf");
}

}  // namespace
