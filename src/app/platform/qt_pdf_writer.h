#pragma once
#include <memory>

#include "platform/pdf_writer.h"

// Writes the one-page report with QPdfWriter: A4 portrait, 2 cm margins on
// every side, the line centred on the page in the default font.
class QtPdfWriter : public PdfWriter {
 public:
  bool writeSingleLinePage(const std::string& path, const std::string& line) override;
};

// The writer the screens use; QtPdfWriter unless a test installed another.
PdfWriter& pdfWriter();
// nullptr goes back to QtPdfWriter.
void setPdfWriter(std::shared_ptr<PdfWriter> writer);
