/*
 * Composes the station's barcode from its parts and a date, with the week number and zero padding
 * it rests on.
 */
#include "screen/collaudo/collaudo_barcode.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "utils/local_time.h"

CivilDate today() {
  const std::tm local = localNow();
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int isoWeekNumber(const CivilDate& date) {
  using namespace std::chrono;
  const sys_days day{year{date.year} / month{static_cast<unsigned>(date.month)} / std::chrono::day{static_cast<unsigned>(date.day)}};
  // The week belongs to the year of its Thursday; week 1 holds that year's first Thursday.
  const int isoWeekday = static_cast<int>(weekday{day}.iso_encoding());  // Monday 1 .. Sunday 7
  // Moves to the Thursday of the same Monday-to-Sunday week: Friday 2027-01-01 is weekday 5, so 4
  // - 5 leads to 2026-12-31. That is 364 days after 1 January 2026, and 364 / 7 + 1 gives week 53.
  const sys_days thursday = day + days{4 - isoWeekday};
  const year_month_day thursdayDate{thursday};
  const sys_days firstOfYear{thursdayDate.year() / January / 1};
  return static_cast<int>((thursday - firstOfYear).count() / 7) + 1;
}

std::string padLeftZeros(const std::string& text, std::size_t length) {
  // Text that is already long enough comes back whole, never cut.
  return text.size() >= length ? text : std::string(length - text.size(), '0') + text;
}

std::string serialText(int serial) { return padLeftZeros(std::to_string(serial), 5); }

std::string composeBarcode(const BarcodeParts& parts, const CivilDate& date) {
  char tail[32];
  // Adding 100 before the second modulo keeps the two digits non-negative for a negative year.
  std::snprintf(tail, sizeof tail, "%02d%02d-", isoWeekNumber(date), ((date.year % 100) + 100) % 100);
  char releases[16];
  std::snprintf(releases, sizeof releases, "%02d%02d", parts.hwRelease % 100, parts.fwRelease % 100);
  return parts.productCode + parts.benchCode + serialText(parts.serial) + tail + parts.operatorCode + releases +
         parts.brandCode;
}
