#pragma once
// A 16-bit number as four hexadecimal digits: CRCs in the log in capitals, USB
// vendor and product IDs as each place that reads them writes them (udev rules
// and libusb names in small letters, modalias lines in capitals).

#include <cstdio>
#include <string>

enum class HexLetters { capital, small };

inline std::string hex4(unsigned value, HexLetters letters = HexLetters::capital) {
  char text[8];
  std::snprintf(text, sizeof text, letters == HexLetters::capital ? "%04X" : "%04x", value & 0xFFFFu);
  return text;
}
