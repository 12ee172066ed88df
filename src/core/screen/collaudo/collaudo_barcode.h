#pragma once
// The station's barcode: 19 characters composed from the station's choices,
// the unit's serial number and the date of the test.

#include <string>

struct CivilDate {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// Today in local time.
CivilDate today();
// The ISO 8601 week number (1..53) of a date.
int isoWeekNumber(const CivilDate& date);

struct BarcodeParts {
  std::string productCode;   // 2 characters
  std::string benchCode;     // 1
  int serial = 0;            // 0..65535, 5 digits
  std::string operatorCode;  // 1
  int hwRelease = 10;        // 10..99
  int fwRelease = 10;        // 10..99
  std::string brandCode;     // 1
};

// product, bench, serial (5 digits), ISO week (2 digits), the last two digits
// of the calendar year, "-", operator, hardware (2 digits), firmware (2
// digits), brand.
std::string composeBarcode(const BarcodeParts& parts, const CivilDate& date);

// The serial number as the station shows it: five digits, leading zeros.
std::string serialText(int serial);
// Left-padded with "0" to `length` characters.
std::string padLeftZeros(const std::string& text, std::size_t length);
