/*
 * Writes a one-page PDF holding a single centred line, and keeps the process-wide writer that is
 * created on first use. Failing to set the layout, to start painting or to finish gives false.
 */
#include "platform/qt_pdf_writer.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {

std::shared_ptr<PdfWriter>& writerInstance() {
  static std::shared_ptr<PdfWriter> writer;
  return writer;
}

}  // namespace

bool QtPdfWriter::writeSingleLinePage(const std::string& path, const std::string& line) {
  QPdfWriter writer(QString::fromStdString(path));
  const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                           QPageLayout::Millimeter);
  // The layout is set before painting begins so that it applies to the first page.
  if (!writer.setPageLayout(layout)) return false;
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  // The paint area lies inside equal margins, so its centre is the page's.
  const QRect area = writer.pageLayout().paintRectPixels(writer.resolution());
  // The painter's origin is the corner of the paint area, not of the paper, so the rectangle
  // starts at 0,0.
  painter.drawText(QRect(0, 0, area.width(), area.height()), Qt::AlignCenter, QString::fromStdString(line));
  return painter.end();
}

PdfWriter& pdfWriter() {
  auto& writer = writerInstance();
  if (!writer) writer = std::make_shared<QtPdfWriter>();
  return *writer;
}

void setPdfWriter(std::shared_ptr<PdfWriter> writer) { writerInstance() = std::move(writer); }
