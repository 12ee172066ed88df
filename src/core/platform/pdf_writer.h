#pragma once
#include <string>

class PdfWriter {
 public:
  virtual ~PdfWriter() = default;
  // One A4 page, 2 cm margins, one centred line. False when it cannot be written.
  virtual bool writeSingleLinePage(const std::string& path, const std::string& line) = 0;
};
